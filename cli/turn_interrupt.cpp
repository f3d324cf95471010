#include "cli/turn_interrupt.hpp"

#include <signal.h>

#include <csignal>

namespace velmora::cli {
namespace {

// A signal handler can reach nothing but a flag of this kind.
volatile std::sig_atomic_t interruptRequested = 0;
struct sigaction previousAction {};

void onInterrupt(int) {
  interruptRequested = 1;
}

}  // namespace

TurnInterrupt::TurnInterrupt() {
  interruptRequested = 0;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousAction);
}

TurnInterrupt::~TurnInterrupt() {
  sigaction(SIGINT, &previousAction, nullptr);
}

bool TurnInterrupt::takeRequest() {
  const bool requested = interruptRequested != 0;
  interruptRequested = 0;
  return requested;
}

}  // namespace velmora::cli
