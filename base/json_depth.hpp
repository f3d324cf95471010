#pragma once

#include <cstddef>

#include "base/json.hpp"

namespace velmora {

// How deep a reply from outside may nest before it is refused: nlohmann's dump, copy and
// comparison recurse once per level, so unbounded nesting could exhaust the stack.
inline constexpr std::size_t kMaxJsonNesting = 256;

// True when no array or object lies deeper than maxDepth levels; walks without recursion.
bool nestingAtMost(const Json& value, std::size_t maxDepth = kMaxJsonNesting);

}  // namespace velmora
