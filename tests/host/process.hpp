#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::host::test_support {

struct ProcessResult {
  int exitStatus = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs a program to its end with this process's environment changed by `environment`: a value
// sets the variable, nothing removes it. Standard input is empty.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::optional<std::string>>& environment = {});

}  // namespace velmora::host::test_support
