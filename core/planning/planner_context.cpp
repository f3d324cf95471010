/*
 * Read-only lookups over a PlannerContext: which remembered lists were actually shown, and the
 * recorded message count of a label.
 */
#include "core/planning/planner_context.hpp"

namespace velmora {

const PreviousResult* latestShownList(const PlannerContext& context) {
  // Walks from the newest end, so the first list met that is not marked notShownYet is the latest
  // shown one.
  for (auto it = context.previousResults.rbegin(); it != context.previousResults.rend(); ++it) {
    if (!it->notShownYet) return &*it;
  }
  return nullptr;
}

std::vector<const PreviousResult*> shownLists(const PlannerContext& context) {
  std::vector<const PreviousResult*> lists;
  for (const PreviousResult& list : context.previousResults) {
    if (!list.notShownYet) lists.push_back(&list);
  }
  return lists;
}

std::optional<std::int64_t> labelSize(const PlannerContext& context, const std::string& label) {
  // With no size map at all the answer is nothing, the same as for a label missing from the map.
  if (!context.existingLabelSizes) return std::nullopt;
  const auto found = context.existingLabelSizes->find(label);
  if (found == context.existingLabelSizes->end()) return std::nullopt;
  return found->second;
}

}  // namespace velmora
