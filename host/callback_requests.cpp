/*
 * Multiplexes the sign-in listener's connections in a single poll loop. Each call to next() drops
 * overdue connections, then polls the listener and every pending connection until the earliest
 * deadline. It returns the first connection whose head is complete, handing over the socket and
 * the bytes read. Accepting continues until the listener would block. Pending connections persist
 * across calls, so a head started earlier can complete in a later call.
 */
#include "host/callback_requests.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/error.hpp"
#include "host/system_error.hpp"

namespace velmora::host {
namespace {

// Failures that belong to one pending connection rather than to the listening socket.
bool isConnectionError(int error) {
  // These errors belong to a single accepted connection, so acceptAll skips to the next one
  // instead of throwing for the whole listener.
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

int millisecondsUntil(CallbackRequests::Clock::time_point when) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(when - CallbackRequests::Clock::now());
  // The wait is rounded up so poll does not wake just short of a deadline and spin. It is clamped
  // to 0..60000 ms: a past time polls without waiting, and a far deadline still rechecks within a
  // minute.
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

}  // namespace

std::optional<CallbackRequest> CallbackRequests::next(Clock::time_point deadline) {
  while (true) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return std::nullopt;
    dropOverdue(now);

    std::vector<pollfd> watched{{listener_, POLLIN, 0}};
    for (const Pending& pending : pending_)
      watched.push_back({pending.connection.get(), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), millisecondsUntil(nextWake(deadline))) < 0) {
      if (errno == EINTR) continue;
      throw Error(systemErrorText(errno));
    }

    // Connections first: the indexes of `watched` match `pending_` until accepting adds more.
    for (std::size_t i = watched.size() - 1; i > 0; --i) {
      if (watched[i].revents == 0) continue;
      // Index 0 of watched is the listener, so entry i maps to pending_[i - 1]. Walking from the
      // end keeps the lower indexes valid when an entry is erased.
      Pending& pending = pending_[i - 1];
      const bool open = readFrom(pending);
      if (open && headComplete(pending)) {
        CallbackRequest request{std::move(pending.connection), std::move(pending.received)};
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        return request;
      }
      if (!open) pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
    if (watched[0].revents != 0) acceptAll(now);
  }
}

void CallbackRequests::acceptAll(Clock::time_point now) {
  while (true) {
    UniqueFd connection(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) return;
      if (isConnectionError(error)) continue;
      throw Error(systemErrorText(error));
    }
    // At 32 pending connections the oldest is dropped to make room.
    if (pending_.size() >= kMaxConnections) pending_.pop_front();
    pending_.push_back({std::move(connection), {}, now + kReadTimeout});
  }
}

bool CallbackRequests::readFrom(Pending& pending) {
  char buffer[16 * 1024];
  while (pending.received.size() < kMaxHeadBytes) {
    // Each read is capped so received stops at kMaxHeadBytes. At the cap the connection counts as
    // open, and headComplete then treats it as complete.
    const std::size_t room = std::min(sizeof buffer, kMaxHeadBytes - pending.received.size());
    const ssize_t received = ::recv(pending.connection.get(), buffer, room, 0);
    if (received > 0) {
      pending.received.append(buffer, static_cast<std::size_t>(received));
      if (headComplete(pending)) return true;
      continue;
    }
    if (received < 0 && errno == EINTR) continue;
    // A return of zero (peer closed) or any other error gives false. EAGAIN means nothing more has
    // arrived yet, so the connection stays.
    return received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

bool CallbackRequests::headComplete(const Pending& pending) {
  const std::string& text = pending.received;
  return text.size() >= kMaxHeadBytes || text.find("\r\n\r\n") != std::string::npos ||
         text.find("\n\n") != std::string::npos;
}

void CallbackRequests::dropOverdue(Clock::time_point now) {
  std::erase_if(pending_, [now](const Pending& pending) { return pending.readBy <= now; });
}

CallbackRequests::Clock::time_point CallbackRequests::nextWake(Clock::time_point deadline) const {
  Clock::time_point wake = deadline;
  for (const Pending& pending : pending_) wake = std::min(wake, pending.readBy);
  return wake;
}

}  // namespace velmora::host
