/*
 * Runs a plan's steps one after another against the mailbox provider and the content service,
 * reporting each step as it finishes. Before the loop, labelPrePass swaps planned label names for
 * matching existing ones, and markNarrowedAndSummaryOnlySteps records how later steps use earlier
 * lists. Each step is dispatched by type, and any std::exception it throws becomes a "failed"
 * report so the loop goes on. Steps share result_, which holds each produced list by step id,
 * seeded with prior results, and which resolveTarget reads when a step targets an earlier one.
 */
#include "core/execution/execution_run.hpp"

#include "core/execution/apply_pick.hpp"

#include <algorithm>
#include <exception>

#include "base/error.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "mail/model/label_names.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {
namespace {

bool isTargetOfKindResult(const std::optional<StepTarget>& target) {
  // True only for a target that refers to another step and names that step's id.
  return target && target->kind == StepTarget::Kind::ResultOfStep && target->stepId;
}

std::vector<EmailRecord> withoutFirst(std::vector<EmailRecord> emails, std::size_t count) {
  // The count is clamped to the list size, so skipping 7 from a list of 5 returns an empty list
  // rather than running past the end.
  emails.erase(emails.begin(),
               emails.begin() + static_cast<std::ptrdiff_t>(std::min(count, emails.size())));
  return emails;
}

}  // namespace

ExecutionRun::ExecutionRun(std::vector<PlanStep> steps, const ExecutorOptions& options)
    : steps_(std::move(steps)), options_(options) {
  // Seeded so that a step can target a list produced by an earlier run.
  result_.resultsByStepId = options_.priorResults;
}

ExecutionResult ExecutionRun::run() {
  labelPrePass();
  markNarrowedAndSummaryOnlySteps();
  // currentStep_ is a member, so the step methods can see which index is running.
  for (currentStep_ = 0; currentStep_ < steps_.size(); ++currentStep_) {
    StepReport stepReport = runStep(steps_[currentStep_]);
    // The report is stored before it is moved into the event, so the stored copy stays intact.
    result_.stepReports.push_back(stepReport);
    emit(StepFinishedEvent{std::move(stepReport)});
  }
  return std::move(result_);
}

StepReport ExecutionRun::runStep(const PlanStep& step) {
  try {
    return dispatch(step);
  } catch (const std::exception& error) {
    // This also catches a missing required optional, such as a step without a target.
    return report(step, "failed", std::string("Something went wrong: ") + error.what());
  }
}

StepReport ExecutionRun::dispatch(const PlanStep& step) {
  switch (step.type) {
    case StepType::SearchEmails:
      return searchEmails(step);
    case StepType::CountEmails:
      return countEmails(step);
    case StepType::ShowEmails:
      return showEmails(step);
    case StepType::SummarizeEmails:
      return summarizeEmails(step);
    case StepType::CreateLabel:
      return createLabel(step);
    case StepType::DeleteLabel:
      return deleteLabel(step);
    case StepType::MoveEmails:
    case StepType::ArchiveEmails:
    case StepType::MarkReadState:
    case StepType::TrashEmails:
      return changeEmails(step);
    case StepType::DraftReplies:
      return draftReplies(step);
    case StepType::DraftNewEmail:
      return draftNewEmail(step);
    case StepType::SendDrafts:
      return sendDrafts(step);
  }
  // Reached only when the type matches no case above; runStep turns the throw into a "failed"
  // report.
  throw Error("This kind of step is not supported.");
}

void ExecutionRun::labelPrePass() {
  const bool namesLabel = std::any_of(steps_.begin(), steps_.end(), [](const PlanStep& step) {
    return step.type == StepType::MoveEmails || step.type == StepType::CreateLabel ||
           step.type == StepType::DeleteLabel;
  });
  // Labels are listed only when some step names one, so other plans make no provider call here.
  if (!namesLabel) return;
  std::vector<std::string> existing;
  try {
    existing = options_.mailProvider->listLabelNames();
  } catch (const std::exception&) {
    return;  // the plan's own names are used
  }
  std::set<std::string> announced;
  for (PlanStep& step : steps_) {
    std::optional<std::string>* name =
        step.type == StepType::MoveEmails ? &step.destinationLabel
        : step.type == StepType::CreateLabel || step.type == StepType::DeleteLabel ? &step.labelName
                                                                                   : nullptr;
    // Steps with no label field, or with the name unset, are left alone.
    if (name == nullptr || !*name) continue;
    const std::string requested = **name;
    const auto matched = matchExistingLabel(requested, existing);
    // A name is rewritten only when a match exists and is spelled differently from the request.
    if (!matched || *matched == requested) continue;
    *name = *matched;
    // Each requested name is announced once, even when several steps use it; every such step is
    // still rewritten.
    if (announced.insert(requested).second) {
      emit(LabelMatchedEvent{step.stepId, requested, *matched});
    }
  }
}

void ExecutionRun::markNarrowedAndSummaryOnlySteps() {
  // Maps each referenced step id to the set of step types that refer to it.
  std::map<std::string, std::set<StepType>> namedBy;
  for (const PlanStep& step : steps_) {
    if (!isTargetOfKindResult(step.target)) continue;
    const std::string& named = *step.target->stepId;
    namedBy[named].insert(step.type);
    // A list counts as narrowed when a ShowEmails step refers to it with a pick.
    if (step.type == StepType::ShowEmails && step.target->pick) narrowedStepIds_.insert(named);
  }
  for (const auto& [stepId, types] : namedBy) {
    // A list counts as summary-only when every step referring to it summarizes; one step of any
    // other type rules it out.
    if (types == std::set<StepType>{StepType::SummarizeEmails}) summaryOnlyStepIds_.insert(stepId);
  }
}

std::vector<EmailRecord> ExecutionRun::findEmails(const MailQuery& query, const std::string& stepId,
                                                  std::size_t skip) {
  if (query.topic) {
    // The meaning search takes no skip, so skipping is applied to its results here.
    MeaningSearchResult found = options_.content->searchByMeaning(query);
    emit(SearchNoteEvent{stepId, found.examinedCount, found.truncated});
    return withoutFirst(std::move(found.emails), skip);
  }
  std::vector<EmailRecord> found = options_.mailProvider->searchEmailsFrom(query, skip);
  if (!found.empty()) return found;
  // A later page that is empty ends a list; only a list that is empty from its start is searched
  // again by meaning.
  MailQuery first = query;
  first.limit = 1;
  // With skip above 0 and an empty page, a one-result search from the start tells whether the list
  // merely ended. If so, no fallback runs.
  if (skip > 0 && !options_.mailProvider->searchEmails(first).empty()) return {};
  // The literal retried by meaning is the sender filter first, then the subject, then free text.
  // With none of these there is nothing to retry.
  const std::optional<std::string> literal = query.fromContains      ? query.fromContains
                                             : query.subjectContains ? query.subjectContains
                                                                     : query.text;
  if (!literal) return {};
  // The literal filters are cleared so they cannot exclude the near-matches the meaning search is
  // meant to find; other filters stay.
  MailQuery byMeaning = query;
  byMeaning.fromContains.reset();
  byMeaning.subjectContains.reset();
  byMeaning.text.reset();
  byMeaning.topic =
      "the sender's name, or the subject/content, closely matches \"" + *literal +
      "\" (perhaps a typo, a missing apostrophe, a different word form, or a slightly different "
      "spelling)";
  MeaningSearchResult fallback = options_.content->searchByMeaning(byMeaning);
  // The fallback event is emitted only when the meaning search found something.
  if (fallback.emails.empty()) return {};
  emit(SearchFallbackEvent{stepId, *literal, fallback.examinedCount});
  return withoutFirst(std::move(fallback.emails), skip);
}

TargetResolution ExecutionRun::resolveTarget(const StepTarget& target, const std::string& stepId) {
  if (target.kind == StepTarget::Kind::Query) {
    // A query target with no query runs a default MailQuery.
    return {.emails = findEmails(target.query.value_or(MailQuery{}), stepId)};
  }
  const std::string key = target.stepId.value_or("");
  auto stored = result_.resultsByStepId.find(key);
  if (stored == result_.resultsByStepId.end()) {
    // An earlier count step left only its query. Its list is fetched now, capped at the
    // per-confirmation limit, and cached under that step's id so later steps reuse it.
    const auto count = options_.priorCountQueries.find(key);
    if (count != options_.priorCountQueries.end()) {
      MailQuery query = count->second;
      query.limit = static_cast<std::int64_t>(options_.maxEmailsPerConfirmation);
      stored = result_.resultsByStepId.emplace(key, findEmails(query, stepId)).first;
    }
  }
  if (stored == result_.resultsByStepId.end()) {
    return {.error = "The earlier step this depends on did not produce a list of emails."};
  }
  // Copied, so picking and position bookkeeping work on their own list, not the cached one.
  const std::vector<EmailRecord> list = stored->second;
  TargetResolution resolution = applyPickWithTopics(list, target.pick);
  if (resolution.error) return resolution;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Positions are 1-based places in the earlier list, then cut down to the picked emails.
    // Example: list a, b, c with only c picked leaves {c: 3}.
    resolution.positions.emplace(list[i].id, static_cast<std::int64_t>(i + 1));
  }
  std::erase_if(resolution.positions, [&](const auto& entry) {
    return std::none_of(resolution.emails.begin(), resolution.emails.end(),
                        [&](const EmailRecord& email) { return email.id == entry.first; });
  });
  return resolution;
}

TargetResolution ExecutionRun::applyPickWithTopics(const std::vector<EmailRecord>& list,
                                                   const std::optional<EmailPick>& pick) {
  std::vector<std::string> topics;
  // Collects each distinct topic among the pick's alternatives, in first-seen order.
  if (pick && pick->anyOf) {
    for (const PickCondition& condition : *pick->anyOf) {
      if (condition.topic &&
          std::find(topics.begin(), topics.end(), *condition.topic) == topics.end()) {
        topics.push_back(*condition.topic);
      }
    }
  }
  if (topics.empty()) return applyPick(list, pick, {});
  // The pick without its alternatives narrows the list first, so meaning filtering is asked only
  // about emails that pass the other conditions.
  EmailPick withoutAlternatives = *pick;
  withoutAlternatives.anyOf.reset();
  const TargetResolution candidates = applyPick(list, withoutAlternatives, {});
  if (candidates.error) return candidates;
  TopicMatches matches;
  for (const std::string& topic : topics) {
    std::set<std::string>& ids = matches[topic];
    for (const EmailRecord& email : options_.content->filterByMeaning(candidates.emails, topic)) {
      // Results from filterByMeaning are kept only if they were among the candidates.
      const bool candidate = std::any_of(candidates.emails.begin(), candidates.emails.end(),
                                         [&](const EmailRecord& c) { return c.id == email.id; });
      if (candidate) ids.insert(email.id);
    }
  }
  // The full pick runs again on the whole list, now given each topic's matching ids.
  return applyPick(list, pick, matches);
}

void ExecutionRun::emit(const ExecutorEvent& event) {
  // Without a handler, events are dropped.
  if (options_.onEvent) options_.onEvent(event);
}

void ExecutionRun::audit(const PlanStep& step, std::vector<std::string> emailIds,
                         std::vector<std::string> subjects, std::size_t succeeded,
                         std::size_t failed, std::optional<std::string> note,
                         std::optional<std::vector<std::string>> draftIds) {
  // Without an audit callback nothing is recorded, and neither the clock nor the provider is
  // asked.
  if (!options_.recordAudit) return;
  options_.recordAudit({.occurredAt = time::formatIso(options_.clock->now()),
                        .stepId = step.stepId,
                        .action = std::string(stepTypeName(step.type)),
                        .provider = options_.mailProvider->providerName(),
                        .emailIds = std::move(emailIds),
                        .emailSubjects = std::move(subjects),
                        .draftIds = std::move(draftIds),
                        .note = std::move(note),
                        .succeededCount = static_cast<int>(succeeded),
                        .failedCount = static_cast<int>(failed)});
}

StepReport ExecutionRun::report(const PlanStep& step, std::string status, std::string message,
                                std::optional<std::size_t> affectedCount,
                                std::vector<ChangeResult> failures) const {
  StepReport stepReport{.stepId = step.stepId,
                        .stepType = std::string(stepTypeName(step.type)),
                        .status = std::move(status),
                        .message = std::move(message),
                        .affectedCount = affectedCount};
  // The failures field is filled only when there is at least one failure.
  if (!failures.empty()) stepReport.failures = std::move(failures);
  return stepReport;
}

}  // namespace velmora
