/*
 * Runs the steps of one model answer through the wording guards in a fixed order and collects what
 * the summary must report. correctedAgainstWording applies the filter and list corrections first.
 * The summary, reply and label guards follow, then the optional empty-label deletion, and the
 * search cap runs last so that it sees the final steps.
 */
#include "core/planning/guard_pipeline.hpp"

#include <optional>

#include "core/planning/filter_guards.hpp"
#include "core/planning/label_guards.hpp"
#include "core/planning/list_guards.hpp"
#include "core/planning/raw_steps.hpp"
#include "core/planning/reply_guards.hpp"

namespace velmora {
namespace {

// Duplicates are removed after retargeting, so steps that become equal only once their picks point
// at the same list are merged.
Json correctedAgainstWording(Json steps, const GuardInputs& inputs) {
  steps = dropFalseNeedsReply(std::move(steps));
  steps = pruneUnrequestedFilters(std::move(steps), inputs.planningWording);
  steps = carryToneIntoReplies(std::move(steps), inputs.request);
  steps = retargetPositionPicks(std::move(steps), inputs.request, inputs.context);
  steps = removeDuplicateSteps(std::move(steps));
  return redirectStalePicks(std::move(steps), inputs.request, inputs.context);
}

// Empty when no list has been shown, which disables only the amount-question branch of
// answerQuestionsBySummary.
std::optional<std::string_view> latestShownKey(const PlannerContext& context) {
  const PreviousResult* latest = latestShownList(context);
  if (latest == nullptr) return std::nullopt;
  return latest->stepId;
}

}  // namespace

GuardedSteps guardModelSteps(const Json& response, const GuardInputs& inputs) {
  const Json* given = raw_steps::member(response, "steps");
  // A missing or non-list steps member becomes an empty list, and the later guards still run on
  // it.
  Json steps = given != nullptr && given->is_array() ? correctedAgainstWording(*given, inputs)
                                                     : Json::array();
  SummaryChanges changes;

  auto answered =
      answerQuestionsBySummary(std::move(steps), inputs.request, latestShownKey(inputs.context));
  changes.answeredBySummary = answered.replaced;
  steps = applyDefaultReplyInstruction(std::move(answered.steps), inputs.request);
  steps = mergePendingDraftInstruction(std::move(steps), inputs.request, inputs.context);
  auto rewritten = rewriteLabelSearches(std::move(steps), inputs.request, inputs.context);
  steps = std::move(rewritten.steps);
  changes.notes = std::move(rewritten.notes);

  // A deletion is only appended to a non-empty plan; an empty plan gets neither a deletedLabel nor
  // a failure note.
  if (inputs.deleteEmptyLabel && !steps.empty()) {
    auto deletion = appendEmptyLabelDeletion(std::move(steps), inputs.context);
    steps = std::move(deletion.steps);
    changes.deletedLabel = std::move(deletion.deletedLabel);
    if (deletion.note) changes.notes.push_back(std::move(*deletion.note));
  }

  auto capped = capUnnumberedSearches(std::move(steps), inputs.request);
  changes.searchesCapped = capped.cap.has_value();
  changes.cappedLimits = std::move(capped.lowered);
  // The count includes an appended delete_label step.
  changes.stepCount = capped.steps.size();
  return {std::move(capped.steps), std::move(changes)};
}

}  // namespace velmora
