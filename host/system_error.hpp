#pragma once

#include <string>
#include <system_error>

namespace velmora::host {

// The system's description of an errno value, as "Permission denied (os error 13)".
std::string systemErrorText(int errorNumber);
std::string systemErrorText(const std::error_code& error);

}  // namespace velmora::host
