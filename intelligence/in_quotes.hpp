#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The text between double quotation marks, as names and subjects appear in messages.
inline std::string inQuotes(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace velmora
