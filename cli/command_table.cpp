/*
 * A table of named commands for scripts to drive the chat controller. Each Command carries a name,
 * flags saying whether it can change the mailbox, send mail or call the model, and a function
 * taking the controller and JSON arguments. dispatch finds the command by name, gives it an empty
 * object when the arguments are not an object, and turns any std::exception it throws into a
 * failure result. The table holds the controller by reference, so the controller must outlive it.
 */
#include "cli/command_table.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "cli/command_args.hpp"

namespace velmora::cli {
namespace {

// Larger files are refused before they are read into memory.
constexpr std::uintmax_t kMaxDocumentBytes = 50u * 1024 * 1024;

// A failure always carries an empty object as its data, never null.
CommandResult failure(std::string error) {
  return {false, Json::object(), std::move(error)};
}

// The controller ignores answers to cards that are not waiting; a script is told instead.
void requirePendingCard(const AssistantController& controller, int itemId, const std::string& kind,
                        const char* cardName) {
  // The snapshot is taken at call time, so a card answered since then no longer counts as waiting.
  const auto snapshot = controller.getSnapshot();
  const bool pending =
      std::any_of(snapshot->items.begin(), snapshot->items.end(), [&](const ChatItem& item) {
        // Id, kind and pending status must all match; answering a confirmation id with the drafts
        // command, or answering twice, throws.
        return item.id == itemId && item.kind == kind && item.status == "pending";
      });
  if (!pending) {
    // Throwing here stops the command before the controller is called.
    throw args::ArgumentError(
        fmt::format("no {} with id {} is waiting for an answer", cardName, itemId));
  }
}

CommandResult send(AssistantController& controller, const Json& arguments) {
  const std::string text = args::string(arguments, "text");
  // The length counts code points after sanitizing and trimming, so "   " is empty; the untrimmed
  // text is what gets sent.
  const std::size_t length = utf8::countCodePoints(text::trim(utf8::sanitize(text)));
  if (length == 0) return failure("the request is empty");
  if (length > kMaxRequestCharacters) {
    return failure("the request is too long (" + std::to_string(length) +
                   " characters); keep it under " + std::to_string(kMaxRequestCharacters));
  }
  // send returns false while a request is running, and nothing is queued.
  if (!controller.send(text)) {
    return failure("a request is still running; answer its card or wait until it finishes");
  }
  return {};
}

CommandResult undo(AssistantController& controller, const Json&) {
  if (!controller.undo()) return failure("a request is still running; undo when it has finished");
  return {};
}

CommandResult answerConfirmation(AssistantController& controller, const Json& arguments) {
  const int itemId = args::integer(arguments, "itemId");
  // Arguments are read before the pending check, so a malformed argument is reported before a
  // missing card.
  const ConfirmationAnswer answer{args::boolean(arguments, "approved"),
                                  args::optionalStrings(arguments, "includedEmailIds")};
  requirePendingCard(controller, itemId, "confirmation", "confirmation");
  controller.answerConfirmation(itemId, answer);
  return {};
}

CommandResult answerDraftReview(AssistantController& controller, const Json& arguments) {
  const int itemId = args::integer(arguments, "itemId");
  DraftReviewAnswer answer;
  // A missing approvedEmailIds becomes an empty list, which approves no drafts.
  answer.approvedEmailIds =
      args::optionalStrings(arguments, "approvedEmailIds").value_or(std::vector<std::string>{});
  answer.editedBodiesByEmailId = args::optionalStringMap(arguments, "editedBodiesByEmailId");
  requirePendingCard(controller, itemId, "drafts", "draft review");
  controller.answerDraftReview(itemId, answer);
  return {};
}

CommandResult addFile(AssistantController& controller, const Json& arguments) {
  const std::filesystem::path path = args::string(arguments, "path");
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return failure("could not read " + path.string() + ": it is not a file");
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return failure("could not read " + path.string() + ": " + error.message());
  if (size > kMaxDocumentBytes) {
    return failure("could not read " + path.string() + ": it is larger than 50 MB");
  }
  std::ifstream file(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(file), {});
  // Reaching the end sets eof with failbit, so only a failure without eof is a read error.
  if (!file && !file.eof()) return failure("could not read " + path.string());
  controller.addFiles({{path.filename().string(), std::move(bytes)}});
  return {true, {{"documents", controller.getSnapshot()->documents}}, ""};
}

CommandResult removeDocument(AssistantController& controller, const Json& arguments) {
  const std::string name = args::string(arguments, "name");
  const std::vector<std::string> documents = controller.getSnapshot()->documents;
  // Names must match exactly, including case, one of the documents in the current snapshot.
  if (std::find(documents.begin(), documents.end(), name) == documents.end()) {
    return failure(fmt::format("no document is named \"{}\"", name));
  }
  controller.removeDocument(name);
  return {true, {{"documents", controller.getSnapshot()->documents}}, ""};
}

CommandResult preview(AssistantController& controller, const Json& arguments) {
  const EmailPreview shown = controller.previewEmail(args::string(arguments, "emailId"));
  return {true, {{"text", shown.text}, {"attachmentNames", shown.attachmentNames}}, ""};
}

CommandResult exportLog(AssistantController& controller, const Json&) {
  return {true, {{"log", Json::parse(controller.exportTroubleshootingLog())}}, ""};
}

std::vector<Command> chatCommands() {
  // Flags left out of each designated initializer keep their defaults.
  return {
      {"send", {.changesMailbox = true, .sendsMail = true, .callsModel = true}, send},
      {"answer_confirmation", {.changesMailbox = true, .sendsMail = true}, answerConfirmation},
      {"answer_draft_review", {.changesMailbox = true}, answerDraftReview},
      {"undo", {.changesMailbox = true}, undo},
      {"add_file", {}, addFile},
      {"remove_document", {}, removeDocument},
      {"preview", {}, preview},
      {"export_log", {}, exportLog},
  };
}

}  // namespace

CommandTable::CommandTable(AssistantController& controller)
    : controller_(controller), commands_(chatCommands()) {}

// First match by exact name; the pointer points into commands_ and stays valid while the table
// lives.
const Command* CommandTable::find(std::string_view name) const {
  const auto found = std::find_if(commands_.begin(), commands_.end(),
                                  [&](const Command& command) { return command.name == name; });
  return found == commands_.end() ? nullptr : &*found;
}

CommandResult CommandTable::dispatch(std::string_view name, const Json& arguments) const {
  const Command* command = find(name);
  if (!command) return failure(fmt::format("unknown command \"{}\"", name));
  try {
    // Non-object arguments such as null or an array are replaced by an empty object before the
    // command reads them.
    return command->run(controller_, arguments.is_object() ? arguments : Json::object());
  } catch (const std::exception& error) {
    return failure(error.what());
  }
}

}  // namespace velmora::cli
