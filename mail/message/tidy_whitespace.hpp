#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Drops spaces and tabs before a line feed, keeps at most two line feeds in a row, turns runs
// of spaces and tabs into one space and trims both ends.
std::string tidyWhitespace(std::string_view text);

}  // namespace velmora
