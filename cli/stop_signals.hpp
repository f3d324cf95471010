#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace velmora::cli {

// Ctrl-C (SIGINT) and SIGTERM, taken by one thread of their own: the first runs the given
// action with the signal's number, a second one leaves at once (the clean way may wait for a
// model call). Construct it before any other thread starts, so that every thread inherits the
// blocked signals and none of them is ended by their default action.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Starts waiting; once.
  void onFirstSignal(std::function<void(int signal)> action);
  // Ends the wait; before what the action uses goes away.
  void stopWaiting();

 private:
  void wait();

  sigset_t signals_{};
  std::function<void(int)> action_;
  std::thread thread_;
};

}  // namespace velmora::cli
