#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/llm_client.hpp"
#include "base/time.hpp"
#include "core/conversation/follow_ups.hpp"
#include "core/conversation/turn_outcome.hpp"
#include "core/execution/executor_types.hpp"
#include "intelligence/document_store.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {

// An email list remembered from an earlier turn, keyed "t<turn>-<stepId>".
struct RememberedList {
  struct Source {
    MailQuery query;
    std::size_t offset = 0;
  };
  struct Counted {
    std::size_t matchCount = 0;
    MailQuery query;
  };
  std::string key;
  std::string description;
  std::vector<EmailRecord> emails;  // as shown; empty for a counted list
  std::optional<Source> source;     // lists made by a search
  std::optional<Counted> counted;   // lists made by a count
};

struct RememberedDraftBatch {
  std::string key;
  std::string description;
  std::vector<DraftBatchEntry> drafts;
};

// A summary that can only be worded once one search of the plan has answered ("Here are the
// next 37 emails."): it is said then, just before that search's list or its failure report.
struct AwaitedSummary {
  std::string stepId;
  // From how many emails the search found; nullopt when it found none because it failed.
  std::function<std::string(std::optional<std::size_t> found)> finish;
};

struct ConversationSessionOptions {
  std::shared_ptr<ai::LlmClient> llm;
  std::shared_ptr<MailProvider> mailProvider;
  std::optional<std::string> timeZone;
  bool allowSameTurnDraftAndSend = false;
  std::function<void(const ActivityEntry&)> recordAudit;
  std::function<void(const PlannerTrace&)> onPlannerTrace;
  // Called once per plan, before it runs; a plan whose summary awaits a search's answer is
  // announced when that search has answered.
  std::function<void(int turn, const std::string& summary, const std::vector<ValidatedStep>&)>
      onPlanReady;
  std::function<void(int turn, const ExecutorEvent&)> onEvent;
  std::function<ConfirmationAnswer(const ConfirmationRequest&, int round)> confirm;
  std::function<DraftReviewAnswer(const DraftReviewRequest&)> reviewDrafts;
  std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>();
};

// Carries one conversation from typed text to executed plans and remembers what later
// messages may refer to ("those", "the second one", "show more"). Used by one turn at a time;
// its calls block while the model, the mailbox or the user is awaited.
class ConversationSession {
 public:
  explicit ConversationSession(ConversationSessionOptions options);

  TurnOutcome send(const std::string& text);
  TurnOutcome undoLast(std::optional<int> turn = std::nullopt);
  void addDocument(const std::string& name, const std::string& text);
  DocumentStore& documents() { return *documents_; }
  bool canUndo() const { return !undoStack_.empty(); }
  std::optional<RespondingTo> currentlyRespondingTo() const;
  int turnCounter() const { return turnCounter_; }

 private:
  // An ordered map: replacing a value keeps the key's place.
  template <typename Value>
  using PendingMap = std::vector<std::pair<std::string, Value>>;

  TurnOutcome showMore(int turn, std::optional<int> requested);
  std::optional<TurnOutcome> showSameSenders(int turn, const follow_ups::SenderReference& reference,
                                             const std::string& text);
  std::optional<TurnOutcome> writeDraftsAgain(int turn, const std::string& text);
  std::optional<follow_ups::SenderReference> sameSendersIn(const std::string& text) const;
  TurnOutcome planAndRun(int turn, const std::string& text);
  PlannerContext plannerContext() const;
  TurnOutcome runPlan(int turn, std::string summary, const std::vector<ValidatedStep>& steps,
                      const std::map<std::string, std::size_t>& searchOffsets = {},
                      std::optional<AwaitedSummary> awaited = std::nullopt);
  void rememberRun(int turn, const std::string& summary, const std::vector<ValidatedStep>& steps,
                   const ExecutionResult& result,
                   const std::map<std::string, std::size_t>& searchOffsets);
  void rememberRequest(const std::string& text);
  std::vector<std::string> rememberedListKeys() const;

  ConversationSessionOptions options_;
  std::shared_ptr<DocumentStore> documents_;
  std::shared_ptr<MailIntelligence> content_;
  int turnCounter_ = 0;
  std::vector<RememberedList> rememberedLists_;
  std::vector<RememberedDraftBatch> rememberedDraftBatches_;
  PendingMap<std::string> pendingDraftInstructionsByTarget_;
  PendingMap<std::string> pendingDraftEmailsByTarget_;
  PendingMap<std::vector<std::int64_t>> pendingDraftPositionsByTarget_;
  PendingMap<std::vector<std::string>> pendingDraftDocumentsByTarget_;
  std::optional<JustSummarized> lastSummarizedSubset_;
  std::vector<std::string> recentUserRequests_;
  std::optional<PendingClarification> pendingClarification_;
  std::vector<std::vector<UndoAction>> undoStack_;
};

}  // namespace velmora
