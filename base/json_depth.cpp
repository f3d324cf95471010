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

Json parseNestingAtMost(std::string_view text, std::size_t maxDepth) {
  bool tooDeep = false;
  // The parser reports the depth of each opening bracket, the outermost at 0; nothing is
  // kept once the limit is passed, so the value stays small while the rest is read.
  Json value = Json::parse(
      text,
      [&](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && static_cast<std::size_t>(depth) >= maxDepth) tooDeep = true;
        return !tooDeep;
      },
      false);
  return tooDeep ? Json(Json::value_t::discarded) : value;
}

}  // namespace velmora
