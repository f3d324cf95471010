#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"

// Guards that keep the model's search filters to what the user asked for. They take the
// model's raw steps (any JSON) and never fail on odd shapes: what they do not understand
// passes through unchanged.
namespace velmora {

// Removes every "needsReply": false at any depth; the model adds it where nobody asked.
Json dropFalseNeedsReply(Json steps);

// In every query-like object (one with limit, receivedAfter, fromContains, isUnread or label),
// drops isUnread, hasAttachment and a label that the planning wording never mentions.
Json pruneUnrequestedFilters(Json steps, std::string_view planningWording);

struct CappedSearches {
  Json steps;
  std::optional<int> cap;          // 25 when a limit was lowered
  std::vector<long long> lowered;  // the limits the model had asked for, as it wrote them
};

// A request of only searches that names no number shows a first page of 25, not 500.
CappedSearches capUnnumberedSearches(Json steps, std::string_view request);

}  // namespace velmora
