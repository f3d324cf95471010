/*
 * Blocks SIGINT, SIGTERM and SIGUSR1 in the constructing thread, and takes them with sigwait on a
 * thread of its own. SIGUSR1 is sent only by stopWaiting, to wake that thread so it can be joined.
 */
#include "cli/stop_signals.hpp"

#include <pthread.h>

#include <cstdlib>

namespace velmora::cli {

// SIGUSR1 only ends the wait.
StopSignals::StopSignals() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

StopSignals::~StopSignals() {
  stopWaiting();
}

void StopSignals::onFirstSignal(std::function<void(int)> action) {
  action_ = std::move(action);
  thread_ = std::thread([this] { wait(); });
}

void StopSignals::stopWaiting() {
  if (!thread_.joinable()) return;
  pthread_kill(thread_.native_handle(), SIGUSR1);
  thread_.join();
}

void StopSignals::wait() {
  bool stopping = false;
  while (true) {
    int signal = 0;
    // A failed sigwait or SIGUSR1 ends the loop without running the action.
    if (sigwait(&signals_, &signal) != 0 || signal == SIGUSR1) return;
    // A second stop signal skips any cleanup and exits with 128 plus its number, for example 130
    // for SIGINT.
    if (stopping) std::_Exit(128 + signal);
    stopping = true;
    action_(signal);
  }
}

}  // namespace velmora::cli
