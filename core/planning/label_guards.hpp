#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "core/planning/planner_context.hpp"

// Guards for labels: searches inside a label that cannot hold what the user wants, and the
// request to delete a label, which the model is never asked to plan.
namespace velmora {

struct RewrittenLabelSearches {
  Json steps;
  std::vector<std::string> notes;  // for the user, distinct, in order
};

// A search inside a label is wrong when its emails are about to be moved into that label, or
// when the label is empty and the user did not name it: it becomes a search by topic.
RewrittenLabelSearches rewriteLabelSearches(Json steps, std::string_view request,
                                            const PlannerContext& context);

struct LabelDeletionSplit {
  std::string request;
  bool deleteEmptyLabel = false;
};

// Cuts a trailing "..., then delete the now-empty label" so the rest can be planned alone.
LabelDeletionSplit splitLabelDeletion(std::string_view request);

// The existing label a request that only deletes a label names ("delete the label Receipts",
// "remove the empty folder"), or nothing.
std::optional<std::string> findLabelToDelete(std::string_view request,
                                             const PlannerContext& context);

struct EmptyLabelDeletion {
  Json steps;
  std::optional<std::string> deletedLabel;  // when a delete_label step was added
  std::optional<std::string> note;          // when it was not clear which label
};

// Adds the deletion of the one label that is empty or that the plan searches in.
EmptyLabelDeletion appendEmptyLabelDeletion(Json steps, const PlannerContext& context);

}  // namespace velmora
