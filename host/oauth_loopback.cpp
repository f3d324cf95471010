#include "host/oauth_loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>

#include "base/error.hpp"
#include "host/system_error.hpp"

namespace velmora::host {
namespace {

using Clock = std::chrono::steady_clock;
using oauth::LoopbackError;

constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr auto kReadTimeout = std::chrono::seconds(5);
constexpr std::size_t kMaxRequestBytes = 8192;

[[noreturn]] void throwSystemError(const char* what) {
  throw Error(std::string(what) + ": " + systemErrorText(errno));
}

bool setNonBlocking(int fd, bool nonBlocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool setTimeout(int fd, int option, Clock::duration duration) {
  const auto micros = std::max<long long>(
      1000, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(micros / 1000000);
  timeout.tv_usec = static_cast<suseconds_t>(micros % 1000000);
  return ::setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof timeout) == 0;
}

// Best effort: a reply the browser does not take changes nothing.
void sendAll(int fd, const std::string& reply) {
  std::size_t sent = 0;
  while (sent < reply.size()) {
    const ssize_t result = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return;
    sent += static_cast<std::size_t>(result);
  }
}

// Failures that belong to one pending connection rather than to the listening socket.
bool isConnectionError(int error) {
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

// Serves one accepted connection; an outcome ends the wait.
std::optional<oauth::Outcome> serveConnection(UniqueFd connection, const std::string& expectedState,
                                              Clock::time_point deadline) {
  setNonBlocking(connection.get(), false);  // a failure here is ignored
  // Five seconds for the request, but never past the deadline.
  const auto timeout = std::min<Clock::duration>(kReadTimeout, deadline - Clock::now());
  if (!setTimeout(connection.get(), SO_RCVTIMEO, timeout) ||
      !setTimeout(connection.get(), SO_SNDTIMEO, timeout)) {
    return std::nullopt;
  }
  std::string request(kMaxRequestBytes, '\0');
  const ssize_t received = ::recv(connection.get(), request.data(), request.size(), 0);
  if (received < 0) return std::nullopt;
  request.resize(static_cast<std::size_t>(received));

  const std::optional<std::string> target = oauth::getRequestTarget(request);
  if (!target) return std::nullopt;
  if (!oauth::isCallbackTarget(*target)) {
    sendAll(connection.get(), oauth::notFoundReply());
    return std::nullopt;
  }
  oauth::Outcome outcome = oauth::decideCallback(*target, expectedState);
  sendAll(connection.get(), oauth::pageReply(std::holds_alternative<std::string>(outcome)));
  return outcome;
}

}  // namespace

void PendingOAuthListener::withSlot(const std::function<void(std::optional<UniqueFd>&)>& change) {
  std::lock_guard lock(mutex_);
  if (poisoned_) throw Error("listener lock poisoned");
  try {
    change(socket_);
  } catch (...) {
    poisoned_ = true;
    throw;
  }
}

std::uint16_t PendingOAuthListener::start() {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) throwSystemError("could not create the sign-in listener");
  const int reuse = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throwSystemError("could not bind the sign-in listener to 127.0.0.1");
  }
  if (::listen(listener.get(), 128) != 0) throwSystemError("could not listen on 127.0.0.1");
  socklen_t length = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throwSystemError("could not read the sign-in listener's port");
  }
  const std::uint16_t port = ntohs(address.sin_port);
  // The earlier socket, if any, closes when it leaves the slot.
  withSlot([&](std::optional<UniqueFd>& slot) { slot = std::move(listener); });
  return port;
}

std::string PendingOAuthListener::wait(const std::string& expectedState,
                                       std::uint64_t timeoutSeconds) {
  std::optional<UniqueFd> taken;
  withSlot([&](std::optional<UniqueFd>& slot) { taken.swap(slot); });
  if (!taken) throw Error("no sign-in is in progress");

  const Clock::time_point now = Clock::now();
  const auto room =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  if (timeoutSeconds > static_cast<std::uint64_t>(room.count())) {
    // The socket is released here, with the failed wait.
    throw Error("the sign-in wait failed: a timeout of " + std::to_string(timeoutSeconds) +
                " seconds cannot be represented");
  }
  const Clock::time_point deadline =
      now + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(timeoutSeconds));
  oauth::Outcome outcome = acceptOAuthCallback(std::move(*taken), expectedState, deadline);
  if (auto* error = std::get_if<LoopbackError>(&outcome)) throw Error(error->describe());
  return std::get<std::string>(std::move(outcome));
}

oauth::Outcome acceptOAuthCallback(UniqueFd listener, const std::string& expectedState,
                                   Clock::time_point deadline) {
  if (!setNonBlocking(listener.get(), true)) {
    return LoopbackError{LoopbackError::Kind::Io, systemErrorText(errno)};
  }
  while (true) {
    if (Clock::now() >= deadline) return LoopbackError{LoopbackError::Kind::TimedOut, ""};
    UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        std::this_thread::sleep_for(std::min<Clock::duration>(
            kPollInterval, std::max<Clock::duration>(deadline - Clock::now(), {})));
        continue;
      }
      if (isConnectionError(error)) continue;
      return LoopbackError{LoopbackError::Kind::Io, systemErrorText(error)};
    }
    if (auto outcome = serveConnection(std::move(connection), expectedState, deadline)) {
      return std::move(*outcome);
    }
  }
}

}  // namespace velmora::host
