#include "base/json_depth.hpp"

#include <utility>
#include <vector>

namespace velmora {

bool nestingAtMost(const Json& value, std::size_t maxDepth) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth >= maxDepth) return false;
    for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return true;
}

}  // namespace velmora
