// Steps that only read: search, count, show and summarize.
#include "core/execution/execution_run.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "mail/model/count_phrase.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {

// Starts the search at the offset stored for this step id, or at 0. Results are always stored
// under the step id. A step that a later step narrows stops there, without becoming a final read
// or emitting results.
StepReport ExecutionRun::searchEmails(const PlanStep& step) {
  const auto offset = options_.searchOffsets.find(step.stepId);
  std::vector<EmailRecord> found =
      findEmails(step.query.value_or(MailQuery{}), step.stepId,
                 offset == options_.searchOffsets.end() ? 0 : offset->second);
  const std::size_t count = found.size();
  result_.resultsByStepId[step.stepId] = found;
  if (narrowedStepIds_.contains(step.stepId)) {
    return report(step, "completed", "Found " + countPhrase(count) + "; narrowing down...", count);
  }
  result_.finalReadStepIds.insert(step.stepId);
  // A summary-only step is still recorded as a final read, but it emits no results event.
  if (!summaryOnlyStepIds_.contains(step.stepId)) {
    emit(ResultsEvent{step.stepId, std::move(found)});
  }
  return report(step, "completed", "Found " + countPhrase(count) + ".", count);
}

// Nothing is stored in resultsByStepId for a count, so later steps cannot target its emails by
// this step id.
StepReport ExecutionRun::countEmails(const PlanStep& step) {
  // Counts go to the mailbox as asked, a topic included: they never use meaning search.
  const std::size_t count = options_.mailProvider->countEmails(step.query.value_or(MailQuery{}));
  emit(CountEvent{step.stepId, count});
  return report(step, "completed", countPhrase(count) + " match.", count);
}

StepReport ExecutionRun::showEmails(const PlanStep& step) {
  const StepTarget& target = step.target.value();
  // When the target is an unpicked step that comes earlier in this same plan, the step reports
  // completed without resolving, storing or emitting anything. A step id that is not earlier in
  // the plan is resolved normally.
  if (target.kind == StepTarget::Kind::ResultOfStep && !target.pick) {
    const bool earlierInPlan =
        std::any_of(steps_.begin(), steps_.begin() + currentStep_,
                    [&](const PlanStep& s) { return s.stepId == target.stepId; });
    if (earlierInPlan) return report(step, "completed", "Already showing these emails.");
  }
  TargetResolution resolved = resolveTarget(target, step.stepId);
  if (resolved.error) return report(step, "skipped", *resolved.error);
  const std::size_t count = resolved.emails.size();
  result_.resultsByStepId[step.stepId] = resolved.emails;
  if (narrowedStepIds_.contains(step.stepId)) {
    return report(step, "completed", "Showing " + countPhrase(count) + "; narrowing down...",
                  count);
  }
  result_.finalReadStepIds.insert(step.stepId);
  emit(ResultsEvent{step.stepId, std::move(resolved.emails)});
  return report(step, "completed", "Showing " + countPhrase(count) + ".", count);
}

StepReport ExecutionRun::summarizeEmails(const PlanStep& step) {
  TargetResolution resolved = resolveTarget(step.target.value(), step.stepId);
  if (resolved.error) return report(step, "skipped", *resolved.error);
  // An empty target is reported as nothing_to_do and never reaches the content service.
  if (resolved.emails.empty()) {
    return report(step, "nothing_to_do", "There are no emails to summarize.");
  }
  SummaryResult summary = options_.content->summarizeEmails(resolved.emails, step.instruction);
  const std::size_t items = summary.items.size();
  const std::size_t skipped = summary.skippedCount;
  emit(SummaryEvent{step.stepId, std::move(summary), options_.content->dataDestination()});
  std::string message = "Summarized " + countPhrase(items);
  // Example: 8 items with 2 skipped gives the phrase for 8 followed by " (2 more were not
  // included).". affectedCount counts only the summarized items.
  message += skipped > 0 ? " (" + std::to_string(skipped) + " more were not included)." : ".";
  return report(step, "completed", message, items);
}

}  // namespace velmora
