/*
 * Runs the script interface. run reads input lines on the calling thread, and handleLine parses
 * each into a command for the CommandTable and writes a result event. Meanwhile the constructor's
 * feed subscription writes pushed events from whatever thread the feed uses. Both paths share the
 * Output's mutex, so lines never interleave. Each feed line also signals the condition variable
 * that waitForTurnOrCard uses to recheck the controller.
 */
#include "cli/jsonl_front_end.hpp"

#include <algorithm>

#include "app/events.hpp"
#include "base/json_depth.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "cli/line_reader.hpp"

namespace velmora::cli {
namespace {

// Long enough for edited draft bodies; bounded so one line cannot take all memory.
constexpr std::size_t kMaxLineBytes = 4u * 1024 * 1024;

// A card counts as pending while any item's status is "pending".
bool hasPendingCard(const ControllerState& state) {
  return std::any_of(state.items.begin(), state.items.end(),
                     [](const ChatItem& item) { return item.status == "pending"; });
}

}  // namespace

JsonlFrontEnd::JsonlFrontEnd(app::AppShell& shell, app::EventFeed& feed,
                             const app::CommandTable& commands, std::ostream& out)
    : shell_(shell), commands_(commands), output_(std::make_shared<Output>(out)) {
  // The lambda keeps its own shared pointer to the Output, so the stream, mutex and condition
  // variable it uses do not depend on this object's lifetime.
  unsubscribe_ = feed.subscribe([output = output_](const std::string& line) {
    std::lock_guard lock(output->mutex);
    output->out << line << '\n' << std::flush;
    // Wakes waitForTurnOrCard, which rechecks the controller state after every pushed line.
    output->written.notify_all();
  });
}

JsonlFrontEnd::~JsonlFrontEnd() {
  unsubscribe_();
}

void JsonlFrontEnd::write(const Json& event) {
  // Starts with the format version, then merges in the event's own fields.
  Json line = {{"v", app::events::kFormatVersion}};
  line.update(event);
  std::lock_guard lock(output_->mutex);
  output_->out << app::events::serialize(line) << '\n' << std::flush;
}

void JsonlFrontEnd::writeError(long lineNumber, const std::string& error) {
  write({{"event", "error"}, {"line", lineNumber}, {"error", error}});
}

void JsonlFrontEnd::run(std::istream& in) {
  long lineNumber = 0;
  while (const std::optional<InputLine> line = readLine(in, kMaxLineBytes)) {
    // Counted before the checks, so blank and over-long lines keep the numbering in step with the
    // input.
    ++lineNumber;
    if (line->tooLong) {
      writeError(lineNumber, "the line is longer than 4 MB");
    } else if (!text::trim(line->text).empty()) {
      handleLine(line->text, lineNumber);
    }
  }
  waitForTurnOrCard();
}

void JsonlFrontEnd::handleLine(const std::string& text, long lineNumber) {
  // Checks run in order: valid UTF-8, a JSON object within the nesting bound, an "op" string, then
  // a known op. The first failure writes an error event with the line number and skips dispatch.
  if (!utf8::isValid(text)) return writeError(lineNumber, "the line is not valid UTF-8");
  const Json command = parseNestingAtMost(text);
  if (command.is_discarded() || !command.is_object()) {
    return writeError(lineNumber, "the line is not a JSON object");
  }
  const auto op = command.find("op");
  if (op == command.end() || !op->is_string()) {
    return writeError(lineNumber, "the command has no \"op\" string");
  }
  const std::string name = op->get<std::string>();
  if (!commands_.find(name)) return writeError(lineNumber, "unknown op \"" + name + "\"");
  const app::CommandResult result = commands_.dispatch(name, command);
  Json event = {{"event", "result"}, {"op", name}, {"line", lineNumber}, {"ok", result.ok}};
  if (result.ok) {
    event["data"] = result.data;
  } else {
    event["error"] = result.error;
  }
  write(event);
}

void JsonlFrontEnd::waitForTurnOrCard() {
  std::unique_lock lock(output_->mutex);
  // The predicate is rechecked only when the feed writes a line or on a spurious wake-up. The wait
  // ends once the controller is not busy or shows a pending card.
  output_->written.wait(lock, [this] {
    const auto state = shell_.controller()->getSnapshot();
    return !state->busy || hasPendingCard(*state);
  });
  const bool cardWaiting = hasPendingCard(*shell_.controller()->getSnapshot());
  // Released before stopTurn or the idle wait, since feed lines written meanwhile need this mutex.
  lock.unlock();
  // Nobody can answer a waiting card any more: the turn stops, and the stream tells of each
  // declined card and the turn's end before the program leaves.
  if (cardWaiting) return stopTurn();
  // Warming the model up only helps a request that will not come any more.
  shell_.controller()->stopBackgroundWork();
  shell_.controller()->waitUntilIdle();
}

void JsonlFrontEnd::stopTurn() {
  const auto controller = shell_.controller();
  // Background work stops first, then cancel ends the turn, and the idle wait returns only once
  // the controller is done.
  controller->stopBackgroundWork();
  controller->cancel();
  controller->waitUntilIdle();
}

}  // namespace velmora::cli
