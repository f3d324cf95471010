#pragma once

#include <cstddef>
#include <string_view>

#include "base/json.hpp"

namespace velmora {

// How deep a reply from outside may nest before it is refused: nlohmann's dump, copy and
// comparison recurse once per level, so unbounded nesting could exhaust the stack.
inline constexpr std::size_t kMaxJsonNesting = 256;

// True when no array or object lies deeper than maxDepth levels; walks without recursion.
bool nestingAtMost(const Json& value, std::size_t maxDepth = kMaxJsonNesting);

// Parses text from outside; a value that is not JSON, or nests deeper than maxDepth levels,
// comes back discarded. The depth is judged while parsing (the parser itself does not
// recurse), before anything could copy the value.
Json parseNestingAtMost(std::string_view text, std::size_t maxDepth = kMaxJsonNesting);

}  // namespace velmora
