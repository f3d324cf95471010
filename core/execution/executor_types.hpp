#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/time.hpp"
#include "core/execution/activity_log.hpp"
#include "core/execution/confirmation.hpp"
#include "intelligence/draft_proposal.hpp"
#include "intelligence/summary_result.hpp"
#include "mail/model/change_result.hpp"
#include "mail/model/email_record.hpp"
#include "mail/model/mail_query.hpp"

namespace velmora {

class MailIntelligence;
class MailProvider;

struct ConfirmationAnswer {
  bool approved = false;
  // The ids of the lines left ticked; absent when the request lists no lines.
  std::optional<std::vector<std::string>> includedEmailIds;
};

struct StepReport {
  std::string stepId;
  std::string stepType;
  std::string status;  // completed, nothing_to_do, skipped, declined or failed
  std::string message;
  std::optional<std::size_t> affectedCount;
  std::optional<std::vector<ChangeResult>> failures;  // only when some item failed

  bool operator==(const StepReport&) const = default;
};

// Reverses one applied change; run returns the reversing call's per-message results.
struct UndoAction {
  std::string description;
  std::function<std::vector<ChangeResult>()> run;
};

// One saved or found draft that a later send step can send.
struct DraftBatchEntry {
  std::string draftId;
  EmailRecord sourceEmail;
  std::string toDisplay;
  std::string subject;
  std::optional<bool> existingInMailbox;
  std::optional<std::string> bodyPreview;

  bool operator==(const DraftBatchEntry&) const = default;
};

// Events of a run, delivered synchronously in order; a step's StepFinished comes last.
struct ResultsEvent {
  std::string stepId;
  std::vector<EmailRecord> emails;
};
struct CountEvent {
  std::string stepId;
  std::size_t count = 0;
};
struct SummaryEvent {
  std::string stepId;
  SummaryResult result;
  std::string dataDestination;
};
struct SearchNoteEvent {
  std::string stepId;
  std::size_t examinedCount = 0;
  bool truncated = false;
};
struct LabelMatchedEvent {
  std::string stepId;
  std::string requested;
  std::string matched;
};
struct SearchFallbackEvent {
  std::string stepId;
  std::string literalTerm;
  std::size_t examinedCount = 0;
};
struct StepFinishedEvent {
  StepReport report;
};
using ExecutorEvent = std::variant<ResultsEvent, CountEvent, SummaryEvent, SearchNoteEvent,
                                   LabelMatchedEvent, SearchFallbackEvent, StepFinishedEvent>;

// "results", "count", "summary", ... as the event is named in JSON.
std::string eventTypeName(const ExecutorEvent& event);

struct DraftReviewRequest {
  std::vector<DraftProposal> drafts;
  std::vector<std::string> warnings;
};

// What a run needs. The callbacks run on the run's own thread; confirm and reviewDrafts
// block until the user answers.
struct ExecutorOptions {
  std::shared_ptr<MailProvider> mailProvider;
  std::function<ConfirmationAnswer(const ConfirmationRequest& card, int round)> confirm;
  std::shared_ptr<MailIntelligence> content;
  std::function<DraftReviewAnswer(const DraftReviewRequest& request)> reviewDrafts;
  std::map<std::string, std::vector<EmailRecord>> priorResults;
  std::map<std::string, MailQuery> priorCountQueries;
  std::map<std::string, std::vector<DraftBatchEntry>> priorDraftBatches;
  std::map<std::string, std::size_t> searchOffsets;
  std::function<void(const ExecutorEvent&)> onEvent;
  std::function<void(const ActivityEntry&)> recordAudit;
  std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>();
  std::size_t maxEmailsPerConfirmation = 500;
  std::chrono::milliseconds labelRecheckDelay{700};
  std::function<void(std::chrono::milliseconds)> sleep;  // default: the thread sleeps
};

struct ExecutionResult {
  std::vector<StepReport> stepReports;
  std::map<std::string, std::vector<EmailRecord>> resultsByStepId;
  std::set<std::string> finalReadStepIds;
  std::map<std::string, std::vector<DraftBatchEntry>> draftBatchesByStepId;
  std::vector<UndoAction> undoActions;
};

void to_json(Json& json, const StepReport& report);
void to_json(Json& json, const DraftBatchEntry& entry);
void to_json(Json& json, const ExecutorEvent& event);

}  // namespace velmora
