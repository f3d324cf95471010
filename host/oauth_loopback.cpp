#include "host/oauth_loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>

#include "base/error.hpp"
#include "host/callback_requests.hpp"
#include "host/system_error.hpp"

namespace velmora::host {
namespace {

using Clock = std::chrono::steady_clock;
using oauth::LoopbackError;

// Upper bound on the time spent sending any one reply, even when the overall deadline is further
// off.
constexpr auto kReplyTimeout = std::chrono::seconds(5);

[[noreturn]] void throwSystemError(const char* what) {
  throw Error(std::string(what) + ": " + systemErrorText(errno));
}

bool setNonBlocking(int fd, bool nonBlocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  // Only O_NONBLOCK changes, and every other status flag is kept.
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool setTimeout(int fd, int option, Clock::duration duration) {
  // The floor of 1000 µs matters because a zero timeval means no timeout for SO_SNDTIMEO. An
  // already-passed deadline therefore still gives a 1 ms limit instead of blocking forever. For
  // example, 2.5 s becomes 2500000 µs, which is tv_sec 2 and tv_usec 500000.
  const auto micros = std::max<long long>(
      1000, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(micros / 1000000);
  timeout.tv_usec = static_cast<suseconds_t>(micros % 1000000);
  return ::setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof timeout) == 0;
}

// Best effort: a reply the browser does not take changes nothing. The connection's sending
// side is then closed first, so the browser reads the whole page before the close.
void reply(const UniqueFd& connection, const std::string& text, Clock::time_point deadline) {
  const int fd = connection.get();
  // The socket is made blocking so that send waits, but only until the send timeout: five seconds
  // or the time left, whichever is less.
  if (!setNonBlocking(fd, false) ||
      !setTimeout(fd, SO_SNDTIMEO,
                  std::min<Clock::duration>(kReplyTimeout, deadline - Clock::now()))) {
    return;
  }
  std::size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a browser that has already closed the connection into an error return
    // instead of SIGPIPE.
    const ssize_t result = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (result < 0 && errno == EINTR) continue;
    // A zero return or any error other than EINTR, including the send timeout, abandons the reply.
    if (result <= 0) return;
    sent += static_cast<std::size_t>(result);
  }
  ::shutdown(fd, SHUT_WR);
}

// Answers one request; an outcome ends the wait. A callback whose state is not the one this
// sign-in sent comes from someone else (any local page can send one): it gets the failure
// page and the wait goes on for the browser's real redirect.
std::optional<oauth::Outcome> answer(const CallbackRequest& request,
                                     const std::string& expectedState, Clock::time_point deadline) {
  const std::optional<std::string> target = oauth::getRequestTarget(request.head);
  // A request that is not a readable GET gets no reply, and the wait goes on.
  if (!target) return std::nullopt;
  if (!oauth::isCallbackTarget(*target)) {
    reply(request.connection, oauth::notFoundReply(), deadline);
    return std::nullopt;
  }
  oauth::Outcome outcome = oauth::decideCallback(*target, expectedState);
  // Only a code outcome gets the success page. Provider errors, malformed callbacks and state
  // mismatches get the failure page.
  const bool success = std::holds_alternative<std::string>(outcome);
  reply(request.connection, oauth::pageReply(success), deadline);
  const auto* error = std::get_if<LoopbackError>(&outcome);
  // A mismatched state does not end the wait. A provider error or a malformed callback with the
  // right state does.
  if (error != nullptr && error->kind == LoopbackError::Kind::StateMismatch) return std::nullopt;
  return outcome;
}

}  // namespace

void PendingOAuthListener::withSlot(const std::function<void(std::optional<UniqueFd>&)>& change) {
  std::lock_guard lock(mutex_);
  // The poisoned flag is read under the lock, so no change runs after an earlier one has failed.
  if (poisoned_) throw Error("listener lock poisoned");
  try {
    change(socket_);
  } catch (...) {
    poisoned_ = true;
    throw;
  }
}

std::uint16_t PendingOAuthListener::start() {
  // SOCK_CLOEXEC keeps the listening socket out of any program started by exec.
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) throwSystemError("could not create the sign-in listener");
  const int reuse = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system pick a free port, which getsockname then reports.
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
  // The swap leaves the slot empty, so a second wait without a new start throws "no sign-in is in
  // progress".
  withSlot([&](std::optional<UniqueFd>& slot) { taken.swap(slot); });
  if (!taken) throw Error("no sign-in is in progress");

  const Clock::time_point now = Clock::now();
  // The number of whole seconds left before the clock's maximum. A larger timeout would overflow
  // when it is added to now.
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
  // An error outcome is thrown as its describe() text, for example "TimedOut".
  if (auto* error = std::get_if<LoopbackError>(&outcome)) throw Error(error->describe());
  return std::get<std::string>(std::move(outcome));
}

oauth::Outcome acceptOAuthCallback(UniqueFd listener, const std::string& expectedState,
                                   Clock::time_point deadline) {
  // The listening socket is switched to non-blocking before any request is read. If that fails,
  // the result is an Io outcome with errno's text.
  if (!setNonBlocking(listener.get(), true)) {
    return LoopbackError{LoopbackError::Kind::Io, systemErrorText(errno)};
  }
  CallbackRequests requests(listener.get());
  try {
    // A request that does not decide the outcome leads to the next one. When next returns nothing,
    // the loop falls through to TimedOut.
    while (std::optional<CallbackRequest> request = requests.next(deadline)) {
      if (auto outcome = answer(*request, expectedState, deadline)) return std::move(*outcome);
    }
  } catch (const Error& error) {
    // An Error thrown while requests are read becomes an Io outcome with its message instead of
    // escaping.
    return LoopbackError{LoopbackError::Kind::Io, error.what()};
  }
  return LoopbackError{LoopbackError::Kind::TimedOut, ""};
}

}  // namespace velmora::host
