#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/planning/picks.hpp"
#include "mail/model/email_record.hpp"

namespace velmora {

// The emails a target names, or why it cannot be used.
struct TargetResolution {
  std::vector<EmailRecord> emails;
  std::map<std::string, std::int64_t> positions;  // id -> 1-based place in the earlier list
  std::optional<std::string> error;
};

// For each topic of a pick's alternatives, the ids judged to be about it.
using TopicMatches = std::map<std::string, std::set<std::string>>;

// Narrows a list by a pick: positions, then the pick's own members, then its alternatives
// (a topic alternative holds for the ids in its match set).
TargetResolution applyPick(const std::vector<EmailRecord>& list,
                           const std::optional<EmailPick>& pick, const TopicMatches& topics);

// The items at the given 1-based positions, in list order (a repeated position counts once).
template <typename Item>
std::vector<Item> atPositions(const std::vector<Item>& items,
                              const std::vector<std::int64_t>& positions) {
  std::vector<Item> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto position = static_cast<std::int64_t>(i + 1);
    if (std::find(positions.begin(), positions.end(), position) != positions.end()) {
      kept.push_back(items[i]);
    }
  }
  return kept;
}

// "You asked for position 7, but <list words> only had 5 <item word>s." when any position lies
// beyond the list.
std::optional<std::string> positionError(const std::vector<std::int64_t>& positions,
                                         std::size_t length, const std::string& listWords,
                                         const std::string& itemWord);

}  // namespace velmora
