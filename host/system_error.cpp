/*
 * Turns error numbers and error codes into the system's text followed by the number.
 */
#include "host/system_error.hpp"

namespace velmora::host {

std::string systemErrorText(int errorNumber) {
  return std::generic_category().message(errorNumber) + " (os error " +
         std::to_string(errorNumber) + ")";
}

std::string systemErrorText(const std::error_code& error) {
  // Only errno-style categories get the numbered form; codes from any other category keep their
  // own message.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return systemErrorText(error.value());
  }
  return error.message();
}

}  // namespace velmora::host
