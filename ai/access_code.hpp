#pragma once

#include <string>

namespace velmora::ai {

// A managed-service access code, "<token>@<service address>", taken apart.
struct ParsedAccessCode {
  std::string token;    // the bearer key
  std::string host;     // lower-cased, possibly with a port
  std::string baseUrl;  // scheme, "://", host and "/v1"
  std::string error;    // set, and the rest empty, when the text is not a valid code

  bool ok() const { return error.empty(); }
};

ParsedAccessCode parseAccessCode(const std::string& text);

}  // namespace velmora::ai
