#include "cli/jsonl_front_end.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "cli/line_reader.hpp"

namespace velmora::cli {
namespace {

// Long enough for edited draft bodies; bounded so one line cannot take all memory.
constexpr std::size_t kMaxLineBytes = 4u * 1024 * 1024;

void writeLine(std::ostream& out, const Json& event) {
  Json line = {{"v", kJsonlFormatVersion}};
  line.update(event);
  out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  out.flush();
}

void writeChanges(std::ostream& out, const StateChanges& changes) {
  for (const ItemChange& change : changes.items) {
    writeLine(out, {{"event", "item"}, {"change", changeName(change.kind)}, {"item", change.item}});
  }
  if (changes.busy) writeLine(out, {{"event", "busy"}, {"busy", *changes.busy}});
  if (changes.documents)
    writeLine(out, {{"event", "documents"}, {"documents", *changes.documents}});
  if (changes.connection) {
    writeLine(out, {{"event", "connection"},
                    {"state", changes.connection->state},
                    {"detail", changes.connection->detail}});
  }
}

bool hasPendingCard(const ControllerState& state) {
  return std::any_of(state.items.begin(), state.items.end(),
                     [](const ChatItem& item) { return item.status == "pending"; });
}

}  // namespace

JsonlFrontEnd::JsonlFrontEnd(AssistantController& controller, const CommandTable& commands,
                             std::ostream& out)
    : controller_(controller), commands_(commands), out_(out) {
  // The listener reaches only what it holds itself: the shared state, the stream, the controller.
  unsubscribe_ = controller_.subscribe(
      [shared = shared_, &controller = controller_, &stream = out_](const auto&) {
        std::lock_guard lock(shared->mutex);
        writeChanges(stream, shared->tracker.advance(controller.getSnapshot()));
        shared->changed.notify_all();
      });
}

JsonlFrontEnd::~JsonlFrontEnd() {
  unsubscribe_();
}

void JsonlFrontEnd::write(Json event) {
  writeLine(out_, event);
}

void JsonlFrontEnd::writeError(long lineNumber, const std::string& error) {
  std::lock_guard lock(shared_->mutex);
  write({{"event", "error"}, {"line", lineNumber}, {"error", error}});
}

void JsonlFrontEnd::run(std::istream& in) {
  long lineNumber = 0;
  while (const std::optional<InputLine> line = readLine(in, kMaxLineBytes)) {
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
  const Json command = Json::parse(text, nullptr, false);
  if (command.is_discarded() || !command.is_object()) {
    return writeError(lineNumber, "the line is not a JSON object");
  }
  const auto op = command.find("op");
  if (op == command.end() || !op->is_string()) {
    return writeError(lineNumber, "the command has no \"op\" string");
  }
  const std::string name = op->get<std::string>();
  if (!commands_.find(name)) return writeError(lineNumber, "unknown op \"" + name + "\"");
  const CommandResult result = commands_.dispatch(name, command);
  Json event = {{"event", "result"}, {"op", name}, {"line", lineNumber}, {"ok", result.ok}};
  if (result.ok) {
    event["data"] = result.data;
  } else {
    event["error"] = result.error;
  }
  std::lock_guard lock(shared_->mutex);
  write(std::move(event));
}

void JsonlFrontEnd::waitForTurnOrCard() {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] {
    const auto state = controller_.getSnapshot();
    return !state->busy || hasPendingCard(*state);
  });
  const bool cardWaiting = hasPendingCard(*controller_.getSnapshot());
  lock.unlock();
  // With a card waiting nobody can answer it any more; the controller declines it on exit.
  if (!cardWaiting) controller_.waitUntilIdle();
}

}  // namespace velmora::cli
