#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/execution/apply_pick.hpp"
#include "core/execution/executor_types.hpp"
#include "core/planning/plan.hpp"

namespace velmora {

// The state of one plan run; lives only as long as PlanExecutor::run. Step handlers are
// spread over files by kind (reading, labels, changes, drafts, sending).
class ExecutionRun {
 public:
  ExecutionRun(std::vector<PlanStep> steps, const ExecutorOptions& options);
  ExecutionResult run();

 private:
  // Order of a run.
  void labelPrePass();
  void markNarrowedAndSummaryOnlySteps();
  StepReport runStep(const PlanStep& step);
  StepReport dispatch(const PlanStep& step);

  // Finding emails.
  // From position `skip` of the list on (a later page of it).
  std::vector<EmailRecord> findEmails(const MailQuery& query, const std::string& stepId,
                                      std::size_t skip = 0);
  TargetResolution resolveTarget(const StepTarget& target, const std::string& stepId);
  TargetResolution applyPickWithTopics(const std::vector<EmailRecord>& list,
                                       const std::optional<EmailPick>& pick);

  // Reading steps.
  StepReport searchEmails(const PlanStep& step);
  StepReport countEmails(const PlanStep& step);
  StepReport showEmails(const PlanStep& step);
  StepReport summarizeEmails(const PlanStep& step);

  // Label steps.
  StepReport createLabel(const PlanStep& step);
  StepReport deleteLabel(const PlanStep& step);
  std::optional<std::size_t> labelSize(const std::string& labelName);
  // Runs the change and logs it with the note; its failure's text, or nothing.
  std::optional<std::string> changeLabel(const PlanStep& step, const std::function<void()>& change,
                                         const std::string& note);

  // Changes to emails.
  StepReport changeEmails(const PlanStep& step);
  StepReport applyChange(const PlanStep& step, const std::vector<EmailRecord>& emails);
  std::optional<std::vector<std::string>> confirmTwice(const ConfirmationRequest& request,
                                                       bool alwaysTwice);
  void addUndoActions(const PlanStep& step, const std::vector<EmailRecord>& emails,
                      const std::vector<ChangeResult>& results);

  // Drafts and sending.
  StepReport draftReplies(const PlanStep& step);
  StepReport draftNewEmail(const PlanStep& step);
  StepReport writeReviewAndSave(const PlanStep& step, const DraftResult& proposals);
  StepReport sendDrafts(const PlanStep& step);
  std::vector<DraftBatchEntry> findMailboxDrafts(const std::vector<EmailRecord>& list,
                                                 const std::optional<DraftPick>& pick,
                                                 std::optional<std::string>& error);

  // Reporting.
  void emit(const ExecutorEvent& event);
  void audit(const PlanStep& step, std::vector<std::string> emailIds,
             std::vector<std::string> subjects, std::size_t succeeded, std::size_t failed,
             std::optional<std::string> note = std::nullopt,
             std::optional<std::vector<std::string>> draftIds = std::nullopt);
  StepReport report(const PlanStep& step, std::string status, std::string message,
                    std::optional<std::size_t> affectedCount = std::nullopt,
                    std::vector<ChangeResult> failures = {}) const;

  std::vector<PlanStep> steps_;
  const ExecutorOptions& options_;
  ExecutionResult result_;
  std::set<std::string> narrowedStepIds_;
  std::set<std::string> summaryOnlyStepIds_;
  std::size_t currentStep_ = 0;
};

}  // namespace velmora
