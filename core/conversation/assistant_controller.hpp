#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/cancellable_llm_client.hpp"
#include "ai/llm_client.hpp"
#include "ai/model_activity.hpp"
#include "base/time.hpp"
#include "core/conversation/chat_item.hpp"
#include "core/conversation/conversation_session.hpp"

namespace velmora {

struct AssistantControllerOptions {
  std::shared_ptr<ai::LlmClient> llm;
  std::shared_ptr<MailProvider> mailProvider;
  std::optional<std::string> timeZone;  // IANA name; the system's zone when absent
  bool allowSameTurnDraftAndSend = false;
  std::function<void(const ActivityEntry&)> recordAudit;
  bool warmUpModel = true;
  std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>();
};

// A file the user adds as a reference document.
struct UploadedFile {
  std::string name;
  std::string bytes;
};

struct EmailPreview {
  std::string text;
  std::vector<std::string> attachmentNames;
};

using StateListener = std::function<void(const std::shared_ptr<const ControllerState>&)>;

// The one object a front end talks to: it owns the transcript and turns a conversation's
// callbacks into chat items. Front ends read immutable snapshots and call operations.
//
// Threads: send, undo and initialize return at once and work on a worker thread; only one
// turn or undo runs at a time (the busy flag). Warming the model up runs on a thread of its
// own, at the start and again after a turn whose last model call left another prompt in a
// server that keeps only one; a progress thread writes what the model is doing into the
// working line. Listeners are called on whichever thread made
// the change, after the new snapshot is in place, and must be quick. Answers to cards may come
// from any thread. Destroying the controller settles every waiting card as declined or
// discarded, so an unfinished turn unwinds without changing anything.
class AssistantController {
 public:
  explicit AssistantController(AssistantControllerOptions options);
  ~AssistantController();
  AssistantController(const AssistantController&) = delete;
  AssistantController& operator=(const AssistantController&) = delete;

  // Returns a function that removes the listener.
  std::function<void()> subscribe(StateListener listener);
  std::shared_ptr<const ControllerState> getSnapshot() const;

  void initialize();
  // False when the text is empty or a turn is running.
  bool send(const std::string& text);
  bool undo();
  // Stops the running turn: ends its model calls at once, declines its waiting cards and any it
  // would still show, and ends it with a note. False when no turn is running. A warm-up that
  // runs is stopped either way.
  bool cancel();
  // Stops warming the model up, now and from now on (the input has ended).
  void stopBackgroundWork();
  void answerConfirmation(int itemId, const ConfirmationAnswer& answer);
  void answerDraftReview(int itemId, const DraftReviewAnswer& answer);
  // Blocks until the running turn, undo, initialization and warm-up are over.
  void waitUntilIdle();

  std::string exportTroubleshootingLog() const;
  void addFiles(const std::vector<UploadedFile>& files);
  void removeDocument(const std::string& name);
  // Throws velmora::Error when the mailbox cannot read the email.
  EmailPreview previewEmail(const std::string& emailId) const;

 private:
  void update(const std::function<void(ControllerState&)>& change);
  // underLock runs with the new id while the controller's mutex is held.
  int add(ChatItem item, const std::function<void(int)>& underLock = {});
  void patch(int itemId, const std::function<void(ChatItem&)>& change);
  void setWorking(const std::optional<std::string>& text);
  void markBusy();
  void finishWork();
  void followServerNews();
  void say(std::string text, std::optional<std::string> tone = std::nullopt,
           std::optional<std::vector<std::string>> details = std::nullopt);
  void markUndoItems(const std::string& status);

  void runTurn(const std::string& text);
  void runUndo();
  void runInitialize();
  void warmUpModel();
  void warmUpAgainIfEvicted();
  void runProgressTicker(std::stop_token stop);
  // Shows what the newest model call does; false when none runs.
  bool refreshProgress();
  void handleOutcome(const TurnOutcome& outcome);
  void onEvent(const ExecutorEvent& event);
  void countSavedDrafts(const StepReport& report);
  ConfirmationAnswer confirm(const ConfirmationRequest& card, int round);
  DraftReviewAnswer reviewDrafts(const DraftReviewRequest& request);
  void startWork(std::function<void()> work);

  bool isTurnCancelled() const;
  void sayHowTheTurnStopped(const TurnOutcome& outcome);

  AssistantControllerOptions options_;
  std::shared_ptr<ai::ModelActivity> activity_ = std::make_shared<ai::ModelActivity>();
  std::shared_ptr<ai::CancellableLlmClient> llm_;     // the turns' calls
  std::shared_ptr<ai::CancellableLlmClient> warmer_;  // warm-ups, stopped on their own
  std::unique_ptr<ConversationSession> session_;

  mutable std::mutex mutex_;
  std::shared_ptr<const ControllerState> state_;
  std::map<int, StateListener> listeners_;
  int nextListenerId_ = 1;
  int nextItemId_ = 1;
  std::uint64_t lastRevision_ = 0;  // of the items, see ChatItem::revision
  bool closing_ = false;
  bool turnCancelled_ = false;
  std::map<int, std::promise<ConfirmationAnswer>> pendingConfirmations_;
  std::map<int, std::promise<DraftReviewAnswer>> pendingDraftReviews_;
  std::optional<int> savingDraftsItem_;  // the review card whose drafts are being saved
  std::vector<PlannerTrace> plannerTraces_;

  std::mutex workerMutex_;
  std::jthread worker_;
  std::mutex warmUpMutex_;  // starting and joining the initializer thread
  // The initializer thread runs. It clears this without the lock, which a join may hold.
  std::atomic<bool> warming_ = false;
  bool backgroundStopped_ = false;
  std::jthread initializer_;

  std::mutex tickerMutex_;
  std::condition_variable_any tickerWake_;
  std::jthread progressTicker_;  // last: stopped first, while everything it uses is alive
};

}  // namespace velmora
