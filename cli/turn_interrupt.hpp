#pragma once

namespace velmora::cli {

// While one lives, Ctrl-C (SIGINT) does not end the program: it only marks a request to stop,
// which takeRequest() reads and clears; a wait for input ends early when the signal comes.
// One at a time, on the thread that runs the terminal.
class TurnInterrupt {
 public:
  TurnInterrupt();
  ~TurnInterrupt();
  TurnInterrupt(const TurnInterrupt&) = delete;
  TurnInterrupt& operator=(const TurnInterrupt&) = delete;

  bool takeRequest();
};

}  // namespace velmora::cli
