#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The lines of a text split at line feeds, empty ones kept; views into the text.
std::vector<std::string_view> splitLines(std::string_view text);

// The lines joined with line feeds.
std::string joinLines(const std::vector<std::string_view>& lines);

// Every CR LF and every lone CR as a line feed.
std::string normalizeLineEnds(std::string_view text);

}  // namespace velmora
