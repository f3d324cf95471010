#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "host/unique_fd.hpp"

namespace velmora::host {

// One request's head as read from a connection the listener accepted; the connection is
// kept so that the request can be answered.
struct CallbackRequest {
  UniqueFd connection;
  std::string head;  // up to the blank line, or the first kMaxHeadBytes when it has none
};

// The connections of the sign-in listener, read side by side: a browser may open a few
// (speculative connections, a favicon) and any local program may open silent ones, and none
// of them may hold up the real redirect. Each connection has its own short deadline to send
// its request's head; the oldest are dropped when too many are open.
class CallbackRequests {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kMaxHeadBytes = 256 * 1024;
  static constexpr std::size_t kMaxConnections = 32;
  static constexpr std::chrono::seconds kReadTimeout{5};

  // The listening socket must be non-blocking.
  explicit CallbackRequests(int listener) : listener_(listener) {}

  // Waits until a request's head is complete or the deadline passes; connections that close,
  // fail or overstay their own deadline are dropped on the way. Nothing at the deadline.
  // Throws velmora::Error with the system's description when the listening socket fails.
  std::optional<CallbackRequest> next(Clock::time_point deadline);

 private:
  struct Pending {
    UniqueFd connection;
    std::string received;
    Clock::time_point readBy;
  };

  void acceptAll(Clock::time_point now);
  // Reads what has arrived; false when the connection has ended or failed.
  static bool readFrom(Pending& pending);
  static bool headComplete(const Pending& pending);
  void dropOverdue(Clock::time_point now);
  Clock::time_point nextWake(Clock::time_point deadline) const;

  int listener_;
  std::deque<Pending> pending_;
};

}  // namespace velmora::host
