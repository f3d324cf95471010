#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmora::fakes {

// A test server written in Python on Debian's python3, running until stopChild(pid).
struct PythonServer {
  pid_t pid = -1;
  std::string readyLine;  // the first line it printed, once it was listening
};

// Starts the script with the arguments and waits (up to 30 s) for its first line of output.
PythonServer startPythonServer(const std::string& script,
                               const std::vector<std::string>& arguments);

}  // namespace velmora::fakes
