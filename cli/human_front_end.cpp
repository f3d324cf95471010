/*
 * Runs the interactive terminal loop: a greeting, then by turns waiting out the running turn and
 * reading the next line. The listener registered with the shell diffs each snapshot with a
 * StateTracker and queues the changes in a block shared by pointer. waitWhileBusy, on the calling
 * thread, drains that queue, prints it and answers pending confirmation and draft cards, so only
 * that thread writes to the terminal. Typed text goes to the "send" command, slash commands go to
 * the other commands of the table, and report() prints only the failures.
 */
#include "cli/human_front_end.hpp"

#include <chrono>

#include "base/text.hpp"
#include "cli/text_editor.hpp"

namespace velmora::cli {
namespace {

// A working line still shown after this long gets a word of patience.
constexpr std::chrono::seconds kStillWorkingAfter{12};

// Each command listed here has a branch in runSlashCommand, except /quit, which handleInput
// handles together with /exit.
constexpr const char* kHelp =
    "Ask about your email in plain language, e.g. \"show me the last 5 emails\", then keep "
    "going: \"delete those\".\n"
    "  /undo          undo the most recent change\n"
    "  /cancel        stop the running request, at a card too (Ctrl-C during a request)\n"
    "  /add FILE      add a reference document (PDF, Word, text, CSV)\n"
    "  /docs          list the reference documents\n"
    "  /remove NAME   forget a reference document\n"
    "  /preview N     read email N of the latest list\n"
    "  /log           print the troubleshooting log (your messages and my plans, no email text)\n"
    "  /start-over    a new conversation on a fresh demo mailbox\n"
    "  /help          this help\n"
    "  /quit          leave (Ctrl-D too)\n"
    "Nothing changes without your approval, \"delete\" means Trash, and nothing is sent "
    "without you.\n";

// Searches from the newest item and skips empty email lists, so /preview numbers refer to the
// latest list that has emails.
const ChatItem* latestList(const ControllerState& state) {
  for (auto item = state.items.rbegin(); item != state.items.rend(); ++item) {
    if (item->kind == "emails" && !item->emails.empty()) return &*item;
  }
  return nullptr;
}

}  // namespace

HumanFrontEnd::HumanFrontEnd(app::AppShell& shell, const app::CommandTable& commands, int inputFd,
                             std::ostream& out, std::string timeZone, bool liveStatus)
    : shell_(shell),
      commands_(commands),
      input_(inputFd),
      terminal_{input_, out, editInEditor, [this] { return interrupt_.takeRequest(); }},
      status_(out, liveStatus),
      timeZone_(std::move(timeZone)) {
  // The listener copies the shared_ptr, so the queue block stays alive for as long as the listener
  // exists, even after this object.
  unsubscribe_ = shell_.subscribe([shared = shared_, &shell = shell_] {
    std::lock_guard lock(shared->mutex);
    const app::ShellSnapshot snapshot = shell.snapshot();
    if (snapshot.generation != shared->generation) {  // a new conversation: all of it is new
      shared->tracker = app::StateTracker();
      shared->generation = snapshot.generation;
    }
    app::StateChanges changes = shared->tracker.advance(snapshot.controller);
    // Empty diffs are not queued, so waitWhileBusy can see an empty round and return.
    if (changes.empty()) return;
    shared->queue.push_back(std::move(changes));
    shared->changed.notify_all();
  });
}

HumanFrontEnd::~HumanFrontEnd() {
  // Unsubscribing here stops further queueing into the block once this object is gone.
  unsubscribe_();
}

DisplayContext HumanFrontEnd::displayContext() const {
  return {std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()),
          timeZone_};
}

void HumanFrontEnd::run() {
  // With no account, the greeting names the demo mailbox.
  const std::optional<std::string> account = shell_.appState().mailboxAccount;
  terminal_.out << "Velmora on " << (account ? *account : "the demo mailbox")
                << ". Type /help for commands.\n";
  while (true) {
    waitWhileBusy();
    interrupt_.takeRequest();  // a Ctrl-C meant for the turn that just ended
    terminal_.out << "\n> " << std::flush;
    const std::optional<std::string> line = promptLine();
    // The loop ends at end of input, at a Ctrl-C at the prompt (promptLine gives nothing), or when
    // handleInput returns false for quit.
    if (!line || !handleInput(std::string(text::trim(*line)))) break;
  }
  terminal_.out << "\n";
}

std::optional<std::string> HumanFrontEnd::promptLine() {
  // Polls in 500 ms steps so a Ctrl-C is noticed at least about twice a second; an interrupt
  // returns nothing, which ends run().
  while (!interrupt_.takeRequest()) {
    if (std::optional<std::string> line = input_.nextLine(std::chrono::milliseconds(500))) {
      return line;
    }
    // End of input is checked only after nextLine gives nothing, so a line that comes before the
    // end is still returned.
    if (input_.ended()) return std::nullopt;
  }
  return std::nullopt;
}

// Prints changes as they come and answers cards until the turn is over.
void HumanFrontEnd::waitWhileBusy() {
  // Tracks the latest working item added, for the still-working notice.
  std::optional<int> workingId;
  auto workingSince = std::chrono::steady_clock::now();
  bool toldToWait = false;
  while (true) {
    // Both a Ctrl-C and a typed /cancel during the turn send the cancel command.
    if (interrupt_.takeRequest() || input_.takeLine("/cancel")) {
      report(commands_.dispatch("cancel", Json::object()));
    }
    std::deque<app::StateChanges> pending;
    {
      std::unique_lock lock(shared_->mutex);
      // Waits at most 200 ms, so cancel checks and the notice still run when no change arrives.
      shared_->changed.wait_for(lock, std::chrono::milliseconds(200),
                                [this] { return !shared_->queue.empty(); });
      // Everything queued is taken under the lock and printed outside it, so terminal writes never
      // hold up the listener.
      pending.swap(shared_->queue);
    }
    for (const app::StateChanges& changes : pending) {
      printChanges(changes);
      for (const app::ItemChange& change : changes.items) {
        if (change.item.kind == "working" && change.kind == app::ItemChange::Kind::Added) {
          workingId = change.item.id;
          workingSince = std::chrono::steady_clock::now();
          toldToWait = false;
        }
      }
    }
    // After a card is answered the loop starts over before the busy check, so the changes its
    // answer brings are drained first.
    if (answerPendingCard()) continue;
    const auto state = shell_.controller()->getSnapshot();
    const bool workingShown =
        workingId && std::any_of(state->items.begin(), state->items.end(),
                                 [&](const ChatItem& item) { return item.id == *workingId; });
    // The notice is printed once per working item, 12 s after it was added, and only while that
    // item is still shown.
    if (workingShown && !toldToWait &&
        std::chrono::steady_clock::now() - workingSince > kStillWorkingAfter) {
      status_.clear();
      terminal_.out
          << "Still working: your AI server can take a little while, especially the first time.\n";
      toldToWait = true;
    }
    // Returns only after a round that drained nothing, so changes that came in with the end of the
    // turn are printed first: changes drained in one round, an empty queue in the next, then
    // return.
    if (!state->busy && pending.empty()) {
      status_.clear();
      return;
    }
  }
}

void HumanFrontEnd::printChanges(const app::StateChanges& changes) {
  const DisplayContext context = displayContext();
  for (const app::ItemChange& change : changes.items) printChange(change, context);
  if (changes.connection && changes.connection->state == "error") {
    status_.clear();
    terminal_.out << "AI connection: " << changes.connection->detail << "\n";
  }
  terminal_.out << std::flush;
}

void HumanFrontEnd::printChange(const app::ItemChange& change, const DisplayContext& context) {
  using Kind = app::ItemChange::Kind;
  // Progress means a working item that has a progress value and is not being removed.
  const bool progress = change.item.kind == "working" && change.kind != Kind::Removed &&
                        change.item.progress.has_value();
  // A change to progress alone rewrites the status line instead of printing a new line.
  if (progress && change.kind == Kind::Changed) return status_.show(*change.item.progress);
  const std::string text = change.kind == Kind::Added     ? newItemText(change.item, context)
                           : change.kind == Kind::Changed ? changedItemText(change.item)
                                                          : "";
  // Added or changed items with no text print nothing; a removal still clears the status line.
  if (text.empty() && change.kind != Kind::Removed) return;
  status_.clear();
  if (!text.empty()) terminal_.out << text << "\n";
  // The progress is shown again below the printed text.
  if (progress) status_.show(*change.item.progress);
}

bool HumanFrontEnd::answerPendingCard() {
  const app::ShellSnapshot snapshot = shell_.snapshot();
  if (snapshot.generation != answeredGeneration_) {  // item ids start again in a new conversation
    answeredCards_.clear();
    answeredGeneration_ = snapshot.generation;
  }
  const auto& state = snapshot.controller;
  for (const ChatItem& item : state->items) {
    // Each pending card is handled once per id, so a card still pending while its answer is
    // processed is not asked again.
    if (item.status != "pending" || answeredCards_.contains(item.id)) continue;
    // Marked before prompting, so a card left by a cancel is not asked again either.
    answeredCards_.insert(item.id);
    if (item.kind == "confirmation" && item.card) {
      const ConfirmationAnswer answer = promptConfirmation(item, terminal_, displayContext());
      // If a stop was asked during the prompt, the turn is cancelled instead of the card being
      // answered.
      if (stopIfAsked()) return true;
      Json arguments = {{"itemId", item.id}, {"approved", answer.approved}};
      // The email ids go with the answer only when the prompt returned a selection.
      if (answer.includedEmailIds) arguments["includedEmailIds"] = *answer.includedEmailIds;
      report(commands_.dispatch("answer_confirmation", arguments));
    } else if (item.kind == "drafts") {
      const DraftReviewAnswer answer = promptDraftReview(item, terminal_);
      if (stopIfAsked()) return true;
      Json arguments = {{"itemId", item.id}, {"approvedEmailIds", answer.approvedEmailIds}};
      if (answer.editedBodiesByEmailId) {
        arguments["editedBodiesByEmailId"] = *answer.editedBodiesByEmailId;
      }
      report(commands_.dispatch("answer_draft_review", arguments));
    }
    // Handles at most one card per call: a pending item of another kind is marked and skipped, but
    // still returns true, which sends waitWhileBusy round the loop again.
    return true;
  }
  return false;
}

bool HumanFrontEnd::stopIfAsked() {
  if (!terminal_.stopRequested) return false;
  terminal_.stopRequested = false;
  report(commands_.dispatch("cancel", Json::object()));
  return true;
}

bool HumanFrontEnd::handleInput(const std::string& line) {
  // A blank line is ignored and the loop goes on.
  if (line.empty()) return true;
  if (!line.starts_with('/')) {
    report(commands_.dispatch("send", {{"text", line}}));
    return true;
  }
  const std::size_t space = line.find(' ');
  // The name runs from after the slash to the first space, e.g. "/remove price list.pdf" gives
  // "remove" and "price list.pdf".
  const std::string name =
      line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
  const std::string argument =
      space == std::string::npos ? "" : std::string(text::trim(line.substr(space + 1)));
  if (name == "quit" || name == "exit") return false;
  runSlashCommand(name, argument);
  return true;
}

void HumanFrontEnd::runSlashCommand(const std::string& name, const std::string& argument) {
  if (name == "help") {
    terminal_.out << kHelp;
  } else if (name == "undo") {
    report(commands_.dispatch("undo", Json::object()));
  } else if (name == "cancel") {
    report(commands_.dispatch("cancel", Json::object()));
  } else if (name == "add") {
    report(commands_.dispatch("add_file", {{"path", argument}}));
  } else if (name == "remove") {
    report(commands_.dispatch("remove_document", {{"name", argument}}));
  } else if (name == "docs") {
    // Documents are read from the snapshot, without dispatching a command.
    const auto documents = shell_.controller()->getSnapshot()->documents;
    if (documents.empty())
      terminal_.out << "Add a price list, policy or FAQ and I can base replies on it.\n";
    for (const std::string& document : documents) terminal_.out << "  " << document << "\n";
  } else if (name == "start-over") {
    const app::CommandResult result = commands_.dispatch("start_over", Json::object());
    // The success line is printed here, because report() prints only failures.
    if (result.ok) terminal_.out << "Started over: a new conversation on a fresh demo mailbox.\n";
    report(result);
  } else if (name == "log") {
    const app::CommandResult result = commands_.dispatch("export_log", Json::object());
    // The log is printed as JSON indented by two spaces.
    if (result.ok) terminal_.out << result.data["log"].dump(2) << "\n";
    report(result);
  } else if (name == "preview") {
    const auto state = shell_.controller()->getSnapshot();
    const ChatItem* list = latestList(*state);
    // Only non-empty digit strings under six characters reach stoul, so it cannot throw or
    // overflow; anything else becomes 0 and fails the range check.
    const std::size_t position = argument.find_first_not_of("0123456789") == std::string::npos &&
                                         !argument.empty() && argument.size() < 6
                                     ? std::stoul(argument)
                                     : 0;
    if (!list || position < 1 || position > list->emails.size()) {
      terminal_.out << "Give the number of an email in the latest list, e.g. /preview 2.\n";
      return;
    }
    // Numbers start at 1: "/preview 2" reads emails[1].
    const EmailRecord& email = list->emails[position - 1];
    const app::CommandResult result = commands_.dispatch("preview", {{"emailId", email.id}});
    if (!result.ok) {
      terminal_.out << "I could not open this email.\n";
      return;
    }
    // An empty body is shown as a placeholder sentence.
    const std::string body = result.data["text"].get<std::string>();
    terminal_.out << "From " << displayForm(email.from) << "\n"
                  << (body.empty() ? "(This email has no text.)" : body) << "\n";
    for (const Json& attachment : result.data["attachmentNames"]) {
      terminal_.out << "Attachment: " << attachment.get<std::string>() << "\n";
    }
  } else {
    terminal_.out << "Unknown command /" << name << ". Type /help for the commands.\n";
  }
}

void HumanFrontEnd::report(const app::CommandResult& result) {
  // Adds the "Sorry, " prefix and the full stop around the error sentence; successes print
  // nothing.
  if (!result.ok) terminal_.out << "Sorry, " << result.error << ".\n";
}

}  // namespace velmora::cli
