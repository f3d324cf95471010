// Creating and deleting labels.
#include <algorithm>
#include <thread>

#include "base/text.hpp"
#include "core/execution/execution_run.hpp"
#include "mail/model/count_phrase.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {

// Skips when any later step in this plan moves mail to a label of the same name, ignoring case.
// Otherwise it asks once and creates the label, and the report is declined, failed or completed.
StepReport ExecutionRun::createLabel(const PlanStep& step) {
  const std::string name = step.labelName.value_or("");
  // Only the steps after currentStep_ are checked, so a move earlier in the plan does not cause a
  // skip.
  const bool laterMoveCreatesIt =
      std::any_of(steps_.begin() + currentStep_ + 1, steps_.end(), [&](const PlanStep& later) {
        return later.type == StepType::MoveEmails && later.destinationLabel &&
               text::equalsIgnoreCase(*later.destinationLabel, name);
      });
  if (laterMoveCreatesIt) {
    return report(step, "skipped",
                  "The label will be created together with the move, in one confirmation.");
  }
  const ConfirmationRequest request = buildConfirmationRequest(
      {.stepId = step.stepId, .action = "create_label", .labelName = name});
  if (!options_.confirm(request, 1).approved) {
    return report(step, "declined", "You declined; nothing was changed.");
  }
  const std::optional<std::string> failure = changeLabel(
      step, [&] { options_.mailProvider->createLabel(name); }, "Label \"" + name + "\"");
  if (failure) return report(step, "failed", "Something went wrong: " + *failure);
  return report(step, "completed", "Created the label \"" + name + "\".");
}

// Any std::exception thrown by change becomes the returned text instead of propagating. Either way
// the audit entry records one success or one failure, with no email ids or subjects.
std::optional<std::string> ExecutionRun::changeLabel(const PlanStep& step,
                                                     const std::function<void()>& change,
                                                     const std::string& note) {
  std::optional<std::string> failure;
  try {
    change();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  audit(step, {}, {}, failure ? 0 : 1, failure ? 1 : 0, note);
  return failure;
}

// The label's size, or nothing when the mailbox does not list it (or cannot be read).
std::optional<std::size_t> ExecutionRun::labelSize(const std::string& labelName) {
  // Only the requested name is trimmed; the mailbox's names are compared as listed, ignoring case.
  const std::string wanted(text::trim(labelName));
  try {
    // A failure to list the sizes is swallowed and reads as not found, which deleteLabel turns
    // into a skip.
    for (const auto& [name, size] : options_.mailProvider->listLabelSizes()) {
      if (text::equalsIgnoreCase(name, wanted)) return size;
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

StepReport ExecutionRun::deleteLabel(const PlanStep& step) {
  const std::string name = step.labelName.value_or("");
  // Just-moved mail can take a moment to show in the label's count, so look a few times.
  std::optional<std::size_t> size;
  // Makes up to four reads with at most three waits between them. The loop stops early when the
  // label is missing or empty, and no wait follows the fourth read. With the 700 ms default, a
  // label that stays non-empty costs about 2.1 seconds of waiting.
  for (int check = 1; check <= 4; ++check) {
    size = labelSize(name);
    if (!size || *size == 0 || check == 4) break;
    // The sleep hook, when set, replaces the real thread sleep.
    if (options_.sleep) {
      options_.sleep(options_.labelRecheckDelay);
    } else {
      std::this_thread::sleep_for(options_.labelRecheckDelay);
    }
  }
  if (!size) {
    return report(step, "skipped",
                  "I could not find a label called \"" + name + "\", so nothing was deleted.");
  }
  // A label that still holds mail is never deleted here, and the user is not asked.
  if (*size > 0) {
    return report(
        step, "skipped",
        "The label \"" + name + "\" still has " + countPhrase(*size) + ", so I did not delete it.");
  }
  const ConfirmationRequest request = buildConfirmationRequest(
      {.stepId = step.stepId, .action = "delete_label", .labelName = name});
  if (!options_.confirm(request, 1).approved) {
    return report(step, "declined", "You declined; nothing was changed.");
  }
  const std::optional<std::string> failure = changeLabel(
      step, [&] { options_.mailProvider->deleteEmptyLabel(name); }, "Empty label \"" + name + "\"");
  if (failure) return report(step, "failed", *failure + " Nothing else was changed.");
  return report(step, "completed",
                "Deleted the empty label \"" + name + "\". No emails were affected.");
}

}  // namespace velmora
