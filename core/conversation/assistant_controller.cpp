/*
 * Drives one conversation for the front ends. The controller keeps an immutable ControllerState
 * snapshot, which update() replaces whole under mutex_ and hands to every subscribed listener
 * outside the lock. send() and undo() run on one worker thread through ConversationSession. Its
 * callbacks add transcript items, move the working line, and block on confirmation or draft-review
 * cards. The block lasts until answerConfirmation, answerDraftReview, cancel() or the destructor
 * fulfils the card's promise. Another thread tests the connection and warms up the model, and a
 * ticker thread refreshes the working line's progress while a model call runs.
 */
#include "core/conversation/assistant_controller.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "core/conversation/model_progress_text.hpp"
#include "core/planning/planner.hpp"
#include "core/planning/planner_context_block.hpp"
#include "intelligence/import_document.hpp"
#include "mail/message/prepare_message_text.hpp"

namespace velmora {
namespace {

// Only the 30 latest planner traces are kept for the troubleshooting log; the oldest goes first.
constexpr std::size_t kKeptPlannerTraces = 30;
constexpr std::size_t kPreviewCharacters = 2500;
// How often the working line's progress is brought up to date while a model call runs.
constexpr std::chrono::milliseconds kProgressInterval{500};

// Step types whose finished report is always shown; others only when failed or skipped.
// The approved drafts the executor will try to save: distinct proposals of the card whose
// body (as edited) is not blank.
std::size_t draftsToSave(const std::vector<DraftProposal>& drafts,
                         const DraftReviewAnswer& answer) {
  // A set, so an id approved twice counts once; ids that match no proposal are skipped. Approving
  // a, a and b, where b's edited body is only spaces, gives 1.
  std::set<std::string> counted;
  for (const std::string& id : answer.approvedEmailIds) {
    const auto proposal = std::find_if(drafts.begin(), drafts.end(),
                                       [&](const DraftProposal& d) { return d.emailId == id; });
    if (proposal == drafts.end()) continue;
    std::string_view body = proposal->replyBody;
    // An edited body replaces the proposal's own one even when blank, and a blank one is then not
    // counted.
    if (answer.editedBodiesByEmailId) {
      if (const auto edited = answer.editedBodiesByEmailId->find(id);
          edited != answer.editedBodiesByEmailId->end()) {
        body = edited->second;
      }
    }
    if (!text::trim(body).empty()) counted.insert(id);
  }
  return counted.size();
}

bool reportIsShown(const StepReport& report) {
  static const std::vector<std::string> shownTypes = {
      "create_label",    "delete_label", "move_emails",   "archive_emails",
      "mark_read_state", "trash_emails", "draft_replies", "send_drafts"};
  // Reports of types outside these eight show only when their status is failed or skipped.
  return std::find(shownTypes.begin(), shownTypes.end(), report.stepType) != shownTypes.end() ||
         report.status == "failed" || report.status == "skipped";
}

// "12,345" in the user's locale; English grouping when the process runs in the C locale.
std::string groupedNumber(std::size_t number) {
  icu::Locale locale = icu::Locale::getDefault();
  // An empty language or en_US_POSIX means the C or POSIX locale, so English grouping is used and
  // 12345 becomes "12,345".
  if (std::string_view(locale.getLanguage()).empty() ||
      std::string_view(locale.getName()) == "en_US_POSIX") {
    locale = icu::Locale::getEnglish();
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
  // When ICU cannot make a formatter, the plain digits are returned, for example "12345".
  if (U_FAILURE(status) || !format) return std::to_string(number);
  icu::UnicodeString formatted;
  format->format(static_cast<int64_t>(number), formatted);
  std::string out;
  formatted.toUTF8String(out);
  return out;
}

// The IANA name of the operating system's zone, as ICU reads it.
std::string systemTimeZone() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string name;
  id.toUTF8String(name);
  // An empty zone id falls back to "UTC".
  return name.empty() ? "UTC" : name;
}

// The "Working on it…" line, or end(). There is at most one, and it is the last item or close
// to it, so it is looked for from the end.
ChatItems::const_iterator workingItem(const ChatItems& items) {
  const auto found = std::find_if(items.rbegin(), items.rend(),
                                  [](const ChatItem& item) { return item.kind == "working"; });
  // A reverse iterator's base() points one past its element, so prev() gives back the element
  // found.
  return found == items.rend() ? items.end() : std::prev(found.base());
}

ChatItem itemOf(std::string kind) {
  ChatItem item;
  item.kind = std::move(kind);
  return item;
}

}  // namespace

AssistantController::AssistantController(AssistantControllerOptions options)
    : options_(std::move(options)),
      llm_(std::make_shared<ai::CancellableLlmClient>(options_.llm, activity_)),
      warmer_(std::make_shared<ai::CancellableLlmClient>(options_.llm, activity_)) {
  auto initial = std::make_shared<ControllerState>();
  initial->dataDestination = options_.llm->dataDestination();
  state_ = std::move(initial);

  ConversationSessionOptions session;
  session.llm = llm_;
  session.mailProvider = options_.mailProvider;
  session.timeZone = options_.timeZone ? options_.timeZone : systemTimeZone();
  session.allowSameTurnDraftAndSend = options_.allowSameTurnDraftAndSend;
  session.recordAudit = options_.recordAudit;
  session.clock = options_.clock;
  // Called on the turn's thread, so the trace list is guarded by mutex_ like the state.
  session.onPlannerTrace = [this](const PlannerTrace& trace) {
    std::lock_guard lock(mutex_);
    plannerTraces_.push_back(trace);
    if (plannerTraces_.size() > kKeptPlannerTraces) plannerTraces_.erase(plannerTraces_.begin());
  };
  // Once a plan is ready, its summary is said and the working line switches to the executing text.
  session.onPlanReady = [this](int, const std::string& summary, const std::vector<ValidatedStep>&) {
    if (!summary.empty()) say(summary);
    setWorking("Working on it\u2026");
  };
  session.onEvent = [this](int, const ExecutorEvent& event) { onEvent(event); };
  session.confirm = [this](const ConfirmationRequest& card, int round) {
    return confirm(card, round);
  };
  session.reviewDrafts = [this](const DraftReviewRequest& request) {
    return reviewDrafts(request);
  };
  session_ = std::make_unique<ConversationSession>(std::move(session));
  // Runs until the destructor requests stop.
  progressTicker_ = std::jthread([this](std::stop_token stop) { runProgressTicker(stop); });
}

// First marks closing_ and takes the pending cards under the lock, so no new card can register a
// wait. Then it stops the ticker and releases the taken waits as declined or empty, so a turn
// blocked on a card returns. Last, it cancels model calls and joins the turn and warm-up threads
// before any member goes away.
AssistantController::~AssistantController() {
  std::map<int, std::promise<ConfirmationAnswer>> confirmations;
  std::map<int, std::promise<DraftReviewAnswer>> reviews;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    confirmations.swap(pendingConfirmations_);
    reviews.swap(pendingDraftReviews_);
  }
  progressTicker_.request_stop();
  if (progressTicker_.joinable()) progressTicker_.join();
  for (auto& [id, promise] : confirmations) promise.set_value({false, std::nullopt});
  for (auto& [id, promise] : reviews) promise.set_value({});
  llm_->cancel();
  stopBackgroundWork();
  waitUntilIdle();
}

std::function<void()> AssistantController::subscribe(StateListener listener) {
  std::lock_guard lock(mutex_);
  const int id = nextListenerId_++;
  listeners_.emplace(id, std::move(listener));
  // The returned function captures this, so it may only be called while the controller lives.
  return [this, id] {
    std::lock_guard inner(mutex_);
    listeners_.erase(id);
  };
}

std::shared_ptr<const ControllerState> AssistantController::getSnapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// Copy-on-write: the change is applied to a copy that then replaces state_, so a snapshot once
// handed out never changes. Listeners are copied and called after the lock is released, so they
// may call locking methods such as getSnapshot without deadlock. They may also run on several
// threads at once.
void AssistantController::update(const std::function<void(ControllerState&)>& change) {
  std::shared_ptr<const ControllerState> snapshot;
  std::vector<StateListener> listeners;
  {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<ControllerState>(*state_);
    change(*next);
    state_ = next;
    snapshot = state_;
    // After closing_, the state still changes, but listeners are no longer told.
    if (closing_) return;  // a replaced controller's events are dropped
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  for (const StateListener& listener : listeners) listener(snapshot);
}

// The id and revision are drawn inside update's change, under mutex_, so they increase in the
// order items enter the state. underLock runs under the same lock, before any listener sees the
// item.
int AssistantController::add(ChatItem item, const std::function<void(int)>& underLock) {
  int id = 0;
  update([&](ControllerState& state) {
    id = nextItemId_++;  // update runs the change under the mutex
    item.id = id;
    item.revision = ++lastRevision_;
    if (underLock) underLock(id);
    const auto working = workingItem(state.items);
    // Every item except the person's own message goes before the working line, so the working line
    // stays at the end.
    if (working != state.items.end() && item.kind != "user") {
      state.items.insert(working, std::move(item));
    } else {
      state.items.push_back(std::move(item));
    }
  });
  return id;
}

void AssistantController::patch(int itemId, const std::function<void(ChatItem&)>& change) {
  // An unknown id changes no item but still publishes a new snapshot to the listeners.
  update([&](ControllerState& state) {
    // The items changed are mostly recent ones.
    for (std::size_t i = state.items.size(); i-- > 0;) {
      if (state.items[i].id != itemId) continue;
      state.items.change(i, [&](ChatItem& item) {
        change(item);
        item.revision = ++lastRevision_;
      });
      break;
    }
  });
}

void AssistantController::setWorking(const std::optional<std::string>& text) {
  // Any working line is removed first, so there is never more than one; nullopt only removes it.
  update([&](ControllerState& state) {
    if (const auto working = workingItem(state.items); working != state.items.end()) {
      state.items.erase(working);
    }
    // Only a running turn shows a working line: a cancel racing the turn's end adds none.
    if (!text || !state.busy) return;
    ChatItem working = itemOf("working");
    working.id = nextItemId_++;
    working.revision = ++lastRevision_;
    working.text = *text;
    state.items.push_back(std::move(working));
  });
}

void AssistantController::markBusy() {
  update([](ControllerState& state) { state.busy = true; });
}

// One change, so no working line can slip in between the turn's end and the idle state.
// A failed model call says the server is not there, the next answer that it is back: the
// connection line follows what the turns found, not only the check at start.
void AssistantController::followServerNews() {
  // takeServerNews consumes the news, so each finding is acted on once.
  const std::optional<ai::ModelActivity::ServerNews> news = activity_->takeServerNews();
  if (!news) return;
  if (!news->reached) {
    update([&](ControllerState& state) { state.connection = {"error", news->detail}; });
    return;
  }
  // Only an error line is re-tested. testConnection runs outside the lock and may take time before
  // the line turns ok again.
  if (getSnapshot()->connection.state != "error") return;
  const ai::ConnectionStatus status = options_.llm->testConnection();
  update([&](ControllerState& state) {
    state.connection = {status.ok ? "ok" : "error", status.detail};
  });
}

void AssistantController::finishWork() {
  // Runs before busy turns false, so the connection line is settled by the time listeners see the
  // turn end.
  followServerNews();
  update([](ControllerState& state) {
    if (const auto working = workingItem(state.items); working != state.items.end()) {
      state.items.erase(working);
    }
    state.busy = false;
  });
}

void AssistantController::say(std::string text, std::optional<std::string> tone,
                              std::optional<std::vector<std::string>> details) {
  ChatItem item = itemOf("assistant");
  item.text = std::move(text);
  item.tone = std::move(tone);
  item.details = std::move(details);
  add(std::move(item));
}

void AssistantController::markUndoItems(const std::string& status) {
  update([&](ControllerState& state) {
    for (std::size_t i = 0; i < state.items.size(); ++i) {
      if (state.items[i].kind != "undo" || state.items[i].status != "available") continue;
      state.items.change(i, [&](ChatItem& item) {
        item.status = status;
        item.revision = ++lastRevision_;
      });
    }
  });
}

// Joins the previous worker first, so one worker thread exists at a time.
void AssistantController::startWork(std::function<void()> work) {
  std::lock_guard lock(workerMutex_);
  if (worker_.joinable()) worker_.join();
  worker_ = std::jthread(std::move(work));
}

// Each mutex is held only while its thread is joined, never both together.
void AssistantController::waitUntilIdle() {
  {
    std::lock_guard lock(workerMutex_);
    if (worker_.joinable()) worker_.join();
  }
  std::lock_guard lock(warmUpMutex_);
  if (initializer_.joinable()) initializer_.join();
}

bool AssistantController::send(const std::string& message) {
  // Sanitized and trimmed first, so a message of only spaces is refused.
  const std::string text(text::trim(utf8::sanitize(message)));
  {
    std::lock_guard lock(mutex_);
    // Refused when blank, while a turn or undo is running, or once the controller is closing.
    if (text.empty() || state_->busy || closing_) return false;
    turnCancelled_ = false;
  }
  // Comes before the turn starts, since cancel() may have cancelled llm_ during the previous turn.
  llm_->renew();
  ChatItem user = itemOf("user");
  user.text = text;
  add(std::move(user));
  // Busy must be set before setWorking, because setWorking adds a working line only while busy.
  markBusy();
  setWorking("Understanding your request\u2026");
  startWork([this, text] { runTurn(text); });
  return true;
}

void AssistantController::runTurn(const std::string& text) {
  try {
    const TurnOutcome outcome = session_->send(text);
    // A cancelled turn gets a stop message in place of its normal outcome.
    if (isTurnCancelled()) {
      sayHowTheTurnStopped(outcome);
    } else {
      handleOutcome(outcome);
    }
  } catch (const std::exception& error) {
    // An exception from the turn becomes an error item with its message as a detail, and
    // finishWork still runs after it.
    say("Something went wrong, so I did not change anything.", "error",
        std::vector<std::string>{error.what()});
  }
  finishWork();
  // Runs after busy is cleared, so a new turn can start while this checks whether the planner
  // prompt needs warming again.
  warmUpAgainIfEvicted();
}

bool AssistantController::cancel() {
  // Runs before the checks, so the warm-up is cancelled even when there is no turn to cancel.
  warmer_->cancel();
  std::map<int, std::promise<ConfirmationAnswer>> confirmations;
  std::map<int, std::promise<DraftReviewAnswer>> reviews;
  {
    std::lock_guard lock(mutex_);
    // Only the first cancel of a turn counts; it returns false when idle, closing, or already
    // cancelled.
    if (!state_->busy || closing_ || turnCancelled_) return false;
    turnCancelled_ = true;
    confirmations.swap(pendingConfirmations_);
    reviews.swap(pendingDraftReviews_);
  }
  llm_->cancel();
  // Each taken card is marked declined or discarded, and its promise is fulfilled, which unblocks
  // the turn thread waiting in confirm or reviewDrafts.
  for (auto& [id, promise] : confirmations) {
    patch(id, [](ChatItem& item) { item.status = "declined"; });
    promise.set_value({false, std::nullopt});
  }
  for (auto& [id, promise] : reviews) {
    patch(id, [](ChatItem& item) { item.status = "discarded"; });
    promise.set_value({});
  }
  setWorking("Stopping\u2026");
  return true;
}

bool AssistantController::isTurnCancelled() const {
  std::lock_guard lock(mutex_);
  return turnCancelled_;
}

// Steps that ran before the cancel keep their results and their undo.
void AssistantController::sayHowTheTurnStopped(const TurnOutcome& outcome) {
  // Counts as a change only if the turn executed and left undo actions. An executed outcome is
  // handled first, so its undo item comes before the stop message.
  const bool changed =
      outcome.kind == TurnOutcome::Kind::Executed && !outcome.report.undoActions.empty();
  if (outcome.kind == TurnOutcome::Kind::Executed) handleOutcome(outcome);
  say(changed ? "Stopped. The steps that had already run are kept; you can undo them."
              : "Stopped. Nothing was changed.");
}

bool AssistantController::undo() {
  {
    std::lock_guard lock(mutex_);
    if (state_->busy || closing_) return false;
  }
  // Unlike send, an undo shows no working line.
  markBusy();
  startWork([this] { runUndo(); });
  return true;
}

void AssistantController::runUndo() {
  try {
    handleOutcome(session_->undoLast());
  } catch (const std::exception&) {
    // The entry has left the session's stack; the transcript stays as it was.
  }
  finishWork();
}

void AssistantController::stopBackgroundWork() {
  {
    std::lock_guard lock(warmUpMutex_);
    // After this, warmUpAgainIfEvicted starts no new warm-up.
    backgroundStopped_ = true;
  }
  warmer_->cancel();
}

void AssistantController::initialize() {
  std::lock_guard lock(warmUpMutex_);
  if (initializer_.joinable()) initializer_.join();
  // Set before the thread starts, so warmUpAgainIfEvicted does not start a second warm-up
  // meanwhile.
  warming_ = true;
  initializer_ = std::jthread([this] {
    runInitialize();
    warming_ = false;
  });
}

void AssistantController::runInitialize() {
  const ai::ConnectionStatus status = options_.llm->testConnection();
  update([&](ControllerState& state) {
    state.connection = {status.ok ? "ok" : "error", status.detail};
  });
  // The model is warmed only when the server answered and warming is enabled.
  if (status.ok && options_.warmUpModel) warmUpModel();
}

// Has the server read the planner's instructions before the first request needs them, and keep
// the model loaded.
void AssistantController::warmUpModel() {
  try {
    warmer_->warmUp(plannerWarmUpRequest());
  } catch (const std::exception&) {
    // Warming up only saves time later; a failure shows on the first real request.
  }
}

// A summary or a draft between two planning requests replaces the instructions in the cache of
// a server that keeps one prompt, so they are read again while the person reads the answer.
void AssistantController::warmUpAgainIfEvicted() {
  {
    std::lock_guard lock(mutex_);
    // Skipped when closing, after a cancel, or when the connection line is not ok.
    if (closing_ || turnCancelled_ || state_->connection.state != "ok") return;
  }
  // Needed only when the server keeps a single prompt cached and the last prompt did not begin
  // with the planner's stable prefix.
  if (!options_.warmUpModel || !warmer_->keepsOnlyLastPrompt() ||
      activity_->lastPromptBeganWith(plannerStablePrefix())) {
    return;
  }
  std::lock_guard lock(warmUpMutex_);
  if (warming_ || backgroundStopped_) return;
  if (initializer_.joinable()) initializer_.join();  // finished: warming_ is false
  warming_ = true;
  warmer_->renew();
  initializer_ = std::jthread([this] {
    warmUpModel();
    warming_ = false;
  });
}

void AssistantController::runProgressTicker(std::stop_token stop) {
  // Sleeps in waitForCall until a model call begins, then refreshes about every 500 ms until
  // refreshProgress finds no running call, and goes back to waiting. The wait's predicate is
  // always false, so only the interval or a stop request ends it. tickerMutex_ is released during
  // each refresh.
  while (!stop.stop_requested()) {
    activity_->waitForCall(stop);
    std::unique_lock lock(tickerMutex_);
    while (!stop.stop_requested()) {
      lock.unlock();
      const bool running = refreshProgress();
      lock.lock();
      if (!running) break;
      tickerWake_.wait_for(lock, stop, kProgressInterval, [] { return false; });
    }
  }
}

bool AssistantController::refreshProgress() {
  const auto running = activity_->newest();
  std::optional<std::string> text;
  if (running) {
    const auto inStage = std::chrono::duration_cast<std::chrono::seconds>(
        ai::ModelActivity::Clock::now() - running->stageSince);
    text = modelProgressText(running->progress, inStage);
  }
  {
    std::lock_guard lock(mutex_);
    const auto working = workingItem(state_->items);
    // This check under the lock avoids publishing a new snapshot and revision when there is no
    // working line or its progress text has not changed.
    if (working == state_->items.end() || working->progress == text) return running.has_value();
  }
  update([&](ControllerState& state) {
    const auto working = workingItem(state.items);
    // The working line may have gone between the check and this update.
    if (working == state.items.end()) return;
    state.items.change(static_cast<std::size_t>(working - state.items.begin()),
                       [&](ChatItem& item) {
                         item.progress = text;
                         item.revision = ++lastRevision_;
                       });
  });
  // Tells the ticker whether a call still runs, and so whether to keep refreshing.
  return running.has_value();
}

void AssistantController::handleOutcome(const TurnOutcome& outcome) {
  switch (outcome.kind) {
    case TurnOutcome::Kind::Clarification:
      say(outcome.question);
      break;
    case TurnOutcome::Kind::Failed:
      say(outcome.explanation.value_or(
              "I could not turn that into a safe plan, so I did nothing. Could you rephrase it?"),
          "error", outcome.reasons);
      break;
    case TurnOutcome::Kind::NothingToUndo:
      say("There is nothing to undo.");
      break;
    case TurnOutcome::Kind::Undone: {
      // Earlier undo items become "used"; the count reads, for example, "(3 of 4)" when three of
      // four results succeeded.
      markUndoItems("used");
      const auto succeeded = std::count_if(outcome.results.begin(), outcome.results.end(),
                                           [](const ChangeResult& r) { return r.succeeded; });
      say("Done. " + outcome.description + " (" + std::to_string(succeeded) + " of " +
          std::to_string(outcome.results.size()) + ").");
      break;
    }
    case TurnOutcome::Kind::Executed:
      // A new undo item expires any that were still available, so only the newest offers undo.
      if (session_->canUndo()) {
        markUndoItems("expired");
        ChatItem undoItem = itemOf("undo");
        undoItem.description = "Undo this change";
        undoItem.status = "available";
        add(std::move(undoItem));
      }
      break;
  }
}

void AssistantController::onEvent(const ExecutorEvent& event) {
  if (const auto* results = std::get_if<ResultsEvent>(&event)) {
    ChatItem item = itemOf("emails");
    item.emails = results->emails;
    add(std::move(item));
  } else if (const auto* count = std::get_if<CountEvent>(&event)) {
    ChatItem item = itemOf("count");
    item.count = count->count;
    add(std::move(item));
  } else if (const auto* summary = std::get_if<SummaryEvent>(&event)) {
    ChatItem item = itemOf("summary");
    item.result = summary->result;
    item.dataDestination = summary->dataDestination;
    add(std::move(item));
  } else if (const auto* note = std::get_if<SearchNoteEvent>(&event)) {
    // Only a search that was cut short gets a note.
    if (!note->truncated) return;
    ChatItem item = itemOf("note");
    item.text = "I looked through your " + std::to_string(note->examinedCount) +
                " most recent matching emails by meaning. Older ones were not checked.";
    add(std::move(item));
  } else if (const auto* matched = std::get_if<LabelMatchedEvent>(&event)) {
    ChatItem item = itemOf("note");
    item.text = "I'll use your existing label \"" + matched->matched + "\" (you said \"" +
                matched->requested + "\").";
    add(std::move(item));
  } else if (const auto* fallback = std::get_if<SearchFallbackEvent>(&event)) {
    ChatItem item = itemOf("note");
    item.text = "I didn't find an exact match for \"" + fallback->literalTerm +
                "\", so I looked for something close by meaning instead.";
    add(std::move(item));
  } else if (const auto* finished = std::get_if<StepFinishedEvent>(&event)) {
    // Counted before the shown filter, so a draft_new_email report, which is not in the shown
    // list, still updates the review card.
    countSavedDrafts(finished->report);
    if (!reportIsShown(finished->report)) return;
    // A step cut short by the person's stop failed only because of it; the turn's last word
    // says it stopped.
    const bool cutShort = finished->report.status == "failed" && !finished->report.failures;
    if (cutShort && isTurnCancelled()) return;
    ChatItem item = itemOf("result");
    item.report = finished->report;
    add(std::move(item));
  }
}

// The review card said how many drafts were to be saved; now it says how many were.
void AssistantController::countSavedDrafts(const StepReport& report) {
  // Taking savingDraftsItem_ clears it, so one draft report updates one card once; a missing
  // affectedCount shows as 0.
  if (report.stepType != "draft_replies" && report.stepType != "draft_new_email") return;
  std::optional<int> itemId;
  {
    std::lock_guard lock(mutex_);
    itemId = std::exchange(savingDraftsItem_, std::nullopt);
  }
  if (!itemId) return;
  patch(*itemId, [&](ChatItem& item) { item.savedCount = report.affectedCount.value_or(0); });
}

ConfirmationAnswer AssistantController::confirm(const ConfirmationRequest& card, int round) {
  ChatItem item = itemOf("confirmation");
  item.card = card;
  item.round = round;
  item.status = "pending";
  std::optional<std::future<ConfirmationAnswer>> answer;
  // The wait is registered with the item, so an answer given the moment the card shows counts.
  const int id = add(std::move(item), [&](int id) {
    // When closing or after a cancel, no wait is registered, so the card is marked declined at
    // once and the turn continues as if declined.
    if (!closing_ && !turnCancelled_) answer = pendingConfirmations_[id].get_future();
  });
  if (!answer) {
    patch(id, [](ChatItem& card) { card.status = "declined"; });
    return {false, std::nullopt};
  }
  // The working line is removed while the card waits, and get() blocks the turn thread until an
  // answer, cancel() or the destructor fulfils the promise.
  setWorking(std::nullopt);
  return answer->get();
}

DraftReviewAnswer AssistantController::reviewDrafts(const DraftReviewRequest& request) {
  ChatItem item = itemOf("drafts");
  item.drafts = request.drafts;
  item.warnings = request.warnings;
  item.dataDestination = options_.llm->dataDestination();
  item.status = "pending";
  std::optional<std::future<DraftReviewAnswer>> answer;
  const int id = add(std::move(item), [&](int id) {
    // The same rules as for confirmations; an unregistered review is marked discarded with an
    // empty answer.
    if (!closing_ && !turnCancelled_) answer = pendingDraftReviews_[id].get_future();
  });
  if (!answer) {
    patch(id, [](ChatItem& card) { card.status = "discarded"; });
    return {};
  }
  setWorking(std::nullopt);
  return answer->get();
}

void AssistantController::answerConfirmation(int itemId, const ConfirmationAnswer& answer) {
  std::promise<ConfirmationAnswer> waiting;
  {
    std::lock_guard lock(mutex_);
    const auto found = pendingConfirmations_.find(itemId);
    // An unknown or already answered id is ignored, so a second answer, or one after cancel,
    // changes nothing.
    if (found == pendingConfirmations_.end()) return;
    waiting = std::move(found->second);
    pendingConfirmations_.erase(found);
  }
  patch(itemId, [&](ChatItem& item) {
    item.status = answer.approved ? "approved" : "declined";
    // selectedCount is set only when the answer carries a selection.
    if (answer.includedEmailIds) item.selectedCount = answer.includedEmailIds->size();
  });
  // Only an approval brings back a working line; after a decline the turn goes on without one.
  if (answer.approved) setWorking("Applying the change\u2026");
  waiting.set_value(answer);
}

void AssistantController::answerDraftReview(int itemId, const DraftReviewAnswer& answer) {
  std::promise<DraftReviewAnswer> waiting;
  {
    std::lock_guard lock(mutex_);
    const auto found = pendingDraftReviews_.find(itemId);
    if (found == pendingDraftReviews_.end()) return;
    waiting = std::move(found->second);
    pendingDraftReviews_.erase(found);
  }
  std::size_t approved = 0;
  patch(itemId, [&](ChatItem& item) {
    // Counted from the card's own drafts with the answer's edits; when none are left, the card
    // reads discarded.
    approved = draftsToSave(item.drafts, answer);
    item.status = approved > 0 ? "saved" : "discarded";
    item.savedCount = approved;
  });
  if (approved > 0) {
    std::lock_guard lock(mutex_);
    // Remembered so that countSavedDrafts can put the real saved count on this card when the draft
    // step finishes.
    savingDraftsItem_ = itemId;
  }
  if (approved > 0) setWorking("Saving drafts\u2026");
  waiting.set_value(answer);
}

std::string AssistantController::exportTroubleshootingLog() const {
  Json log;
  log["app"] = "Velmora";
  log["exportedAt"] = time::formatIso(options_.clock->now());
  log["aiProvider"] = options_.llm->providerName();
  log["emailTextGoesTo"] = options_.llm->dataDestination();
  {
    std::lock_guard lock(mutex_);
    log["turns"] = plannerTraces_;
  }
  // Indented by two spaces; invalid UTF-8 in traces is replaced rather than making dump throw.
  return log.dump(2, ' ', false, Json::error_handler_t::replace);
}

void AssistantController::addFiles(const std::vector<UploadedFile>& files) {
  for (const UploadedFile& file : files) {
    try {
      // Each file is tried on its own: one that fails gives a warning, and the rest are still
      // added.
      const std::string text = importDocument(file.name, file.bytes);
      session_->addDocument(file.name, text);
      const std::vector<std::string> names = session_->documents().names();
      update([&](ControllerState& state) { state.documents = names; });
      // The size is counted in code points and grouped, for example "12,345 characters of text".
      say("Added \"" + file.name + "\" (" + groupedNumber(utf8::countCodePoints(text)) +
          " characters of text). I can base reply drafts on it: for example, \"reply to John "
          "using " +
          file.name + "\".");
    } catch (const std::exception& error) {
      const std::string message = error.what();
      // An exception with an empty message gets a generic line naming the file.
      say(message.empty() ? "I could not read \"" + file.name + "\"." : message, "warning");
    }
  }
}

void AssistantController::removeDocument(const std::string& name) {
  session_->documents().remove(name);
  const std::vector<std::string> names = session_->documents().names();
  update([&](ControllerState& state) { state.documents = names; });
}

EmailPreview AssistantController::previewEmail(const std::string& emailId) const {
  const EmailContent content = options_.mailProvider->readEmailContent(emailId);
  // The body is cut to kPreviewCharacters (2,500) by prepareMessageText, and the attachment names
  // are passed on.
  return {prepareMessageText(content.bodyText, kPreviewCharacters), content.attachmentNames};
}

}  // namespace velmora
