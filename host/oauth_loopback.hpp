#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "host/oauth_callback.hpp"
#include "host/unique_fd.hpp"

namespace velmora::host {

// The host's one piece of shared sign-in state: a lock around an optional listening socket on
// 127.0.0.1. start() fills the slot, wait() empties it and serves one redirect. The lock is
// held only to put a socket in or take it out, never during network I/O; a thread that fails
// while holding it poisons it, and a poisoned lock refuses both operations.
class PendingOAuthListener {
 public:
  // oauth_listener_start: listens on 127.0.0.1 at a port the system picks and returns it. A
  // socket already waiting in the slot is closed. Throws velmora::Error with the system's
  // description of a socket failure, or "listener lock poisoned".
  std::uint16_t start();

  // oauth_listener_wait: takes the socket and waits on the calling thread (never the UI
  // thread) for the browser's redirect, at most timeoutSeconds. Returns the authorization
  // code. Throws velmora::Error with "listener lock poisoned", "no sign-in is in progress",
  // an OAuthLoopbackError text ("TimedOut", "ProviderReportedError(...)", ...) or, when the wait
  // itself cannot run, "the sign-in wait failed: ...".
  std::string wait(const std::string& expectedState, std::uint64_t timeoutSeconds);

 private:
  friend class PendingOAuthListenerTestAccess;

  // Runs the change on the slot under the lock; an exception escaping it poisons the lock.
  void withSlot(const std::function<void(std::optional<UniqueFd>&)>& change);

  std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<UniqueFd> socket_;
};

// The accept loop: reads requests on the listening socket, several at a time, until a callback
// with this sign-in's state decides the outcome or the deadline passes, then closes the
// socket. Other paths get 404, a callback with another state (or none) gets the failure page,
// and the wait goes on; no client can hold it past the deadline.
oauth::Outcome acceptOAuthCallback(UniqueFd listener, const std::string& expectedState,
                                   std::chrono::steady_clock::time_point deadline);

}  // namespace velmora::host
