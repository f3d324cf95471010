#pragma once

#include <csignal>

namespace velmora::fakes {

// SIGINT and SIGTERM for a fake's main: blocked from construction, before the server's threads
// start (they inherit the mask), so only wait() sees them.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }

  // Returns when one of them arrives.
  void wait() const {
    int received = 0;
    sigwait(&signals_, &received);
  }

 private:
  sigset_t signals_;
};

}  // namespace velmora::fakes
