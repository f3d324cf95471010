#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace velmora::fakes {

// Asks a test server started with fork to stop and waits for it; does nothing when none runs.
inline void stopChild(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace velmora::fakes
