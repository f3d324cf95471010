/*
 * Builds the shared commands that drive the assistant controller. Each handler reads its arguments
 * through args, checks what it can against a snapshot of the controller's state, and then calls
 * the controller. A refused call becomes a failure sentence, and an ArgumentError thrown here
 * reaches the caller as a failure through CommandTable::dispatch. onController binds every handler
 * to the shell so that each call uses the current controller.
 */
#include <algorithm>

#include <fmt/format.h>

#include "app/app_commands.hpp"
#include "app/command_args.hpp"
#include "app/document_upload.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora::app {
namespace {

// The controller ignores answers to cards that are not waiting; the caller is told instead.
void requirePendingCard(const AssistantController& controller, int itemId, const std::string& kind,
                        const char* cardName) {
  // A card matches only when its id, its kind and a status of "pending" all agree, so answering a
  // card that was already answered throws.
  const auto snapshot = controller.getSnapshot();
  const bool pending =
      std::any_of(snapshot->items.begin(), snapshot->items.end(), [&](const ChatItem& item) {
        return item.id == itemId && item.kind == kind && item.status == "pending";
      });
  if (!pending) {
    throw args::ArgumentError(
        fmt::format("no {} with id {} is waiting for an answer", cardName, itemId));
  }
}

CommandResult documentsResult(const AssistantController& controller) {
  return {true, {{"documents", controller.getSnapshot()->documents}}, ""};
}

CommandResult send(AssistantController& controller, const Json& arguments) {
  const std::string text = args::string(arguments, "text");
  // The length is counted in code points after sanitizing and trimming, so a request of only
  // spaces counts as empty. The controller still receives the text as it was given.
  const std::size_t length = utf8::countCodePoints(text::trim(utf8::sanitize(text)));
  if (length == 0) return commandFailure("the request is empty");
  if (length > kMaxRequestCharacters) {
    return commandFailure("the request is too long (" + std::to_string(length) +
                          " characters); keep it under " + std::to_string(kMaxRequestCharacters));
  }
  if (!controller.send(text)) {
    return commandFailure("a request is still running; answer its card or wait until it finishes");
  }
  return {};
}

CommandResult undo(AssistantController& controller, const Json&) {
  if (!controller.undo()) {
    return commandFailure("a request is still running; undo when it has finished");
  }
  return {};
}

CommandResult cancel(AssistantController& controller, const Json&) {
  if (!controller.cancel()) return commandFailure("no request is running");
  return {};
}

CommandResult answerConfirmation(AssistantController& controller, const Json& arguments) {
  // All arguments are parsed before the pending check, so a malformed request is reported as
  // malformed even for a card that is not waiting.
  const int itemId = args::integer(arguments, "itemId");
  const ConfirmationAnswer answer{args::boolean(arguments, "approved"),
                                  args::optionalStrings(arguments, "includedEmailIds")};
  requirePendingCard(controller, itemId, "confirmation", "confirmation");
  controller.answerConfirmation(itemId, answer);
  return {};
}

CommandResult answerDraftReview(AssistantController& controller, const Json& arguments) {
  const int itemId = args::integer(arguments, "itemId");
  DraftReviewAnswer answer;
  // An absent list approves no drafts, while an absent map of edited bodies stays nothing rather
  // than becoming an empty map.
  answer.approvedEmailIds =
      args::optionalStrings(arguments, "approvedEmailIds").value_or(std::vector<std::string>{});
  answer.editedBodiesByEmailId = args::optionalStringMap(arguments, "editedBodiesByEmailId");
  requirePendingCard(controller, itemId, "drafts", "draft review");
  controller.answerDraftReview(itemId, answer);
  return {};
}

CommandResult addDocuments(AssistantController& controller, const Json& arguments) {
  controller.addFiles(decodeUploads(arguments));
  return documentsResult(controller);
}

CommandResult removeDocument(AssistantController& controller, const Json& arguments) {
  const std::string name = args::string(arguments, "name");
  // The name must match a listed document exactly; an unknown name fails without calling the
  // controller.
  const std::vector<std::string> documents = controller.getSnapshot()->documents;
  if (std::find(documents.begin(), documents.end(), name) == documents.end()) {
    return commandFailure(fmt::format("no document is named \"{}\"", name));
  }
  controller.removeDocument(name);
  return documentsResult(controller);
}

// Previews open emails the conversation has shown, in a list or on a card.
bool isShown(const ControllerState& state, const std::string& emailId) {
  const auto hasId = [&](const auto& email) { return email.id == emailId; };
  return std::any_of(state.items.begin(), state.items.end(), [&](const ChatItem& item) {
    return std::any_of(item.emails.begin(), item.emails.end(), hasId) ||
           (item.card && std::any_of(item.card->emails.begin(), item.card->emails.end(), hasId));
  });
}

CommandResult preview(AssistantController& controller, const Json& arguments) {
  const std::string emailId = args::string(arguments, "emailId");
  // Only ids already shown can be previewed. The id comes from the caller, so it is sanitized
  // before it goes into the error text.
  if (!isShown(*controller.getSnapshot(), emailId)) {
    return commandFailure(fmt::format("no email with id \"{}\" is shown in the conversation",
                                      utf8::sanitize(emailId)));
  }
  const EmailPreview shown = controller.previewEmail(emailId);
  return {true, {{"text", shown.text}, {"attachmentNames", shown.attachmentNames}}, ""};
}

CommandResult exportLog(AssistantController& controller, const Json&) {
  // The exported log is parsed back into JSON so it travels as a nested object. If it does not
  // parse, dispatch turns the exception into a failure result.
  return {true, {{"log", Json::parse(controller.exportTroubleshootingLog())}}, ""};
}

// Runs on the controller current when the command arrives; one replaced meanwhile stays
// alive until the handler returns.
CommandHandler onController(AppShell& shell,
                            CommandResult (*handler)(AssistantController&, const Json&)) {
  // The shell is captured by reference, so it must outlive the table. The controller is fetched
  // anew on every call.
  return
      [&shell, handler](const Json& arguments) { return handler(*shell.controller(), arguments); };
}

}  // namespace

std::vector<Command> controllerCommands(AppShell& shell) {
  // send may change the mailbox, send mail and call the model. The two card answers and undo may
  // change the mailbox, and answer_confirmation may also send mail. The remaining commands declare
  // none of these facts.
  return {
      {"send",
       {.changesMailbox = true, .sendsMail = true, .callsModel = true},
       onController(shell, send)},
      {"answer_confirmation",
       {.changesMailbox = true, .sendsMail = true},
       onController(shell, answerConfirmation)},
      {"answer_draft_review", {.changesMailbox = true}, onController(shell, answerDraftReview)},
      {"undo", {.changesMailbox = true}, onController(shell, undo)},
      {"cancel", {}, onController(shell, cancel)},
      {"add_documents", {}, onController(shell, addDocuments)},
      {"remove_document", {}, onController(shell, removeDocument)},
      {"preview", {}, onController(shell, preview)},
      {"export_log", {}, onController(shell, exportLog)},
  };
}

}  // namespace velmora::app
