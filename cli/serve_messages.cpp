/*
 * Finds a header by comparing names without regard to case, as HTTP header names ignore case, and
 * returns the value of the first match in sent order.
 */
#include "cli/serve_messages.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velmora::cli {

std::optional<std::string> headerValue(const HeaderList& headers, std::string_view name) {
  const auto found = std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
    return text::equalsIgnoreCase(header.first, name);
  });
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

}  // namespace velmora::cli
