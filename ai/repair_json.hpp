#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::ai {

// Closes what a cut-off JSON text left open (a string, arrays, objects) in one pass; gives a
// text only when the result parses.
std::optional<std::string> repairJson(std::string_view text);

}  // namespace velmora::ai
