/*
 * Builds the confirmation cards the user answers before a mailbox change or a send, and writes
 * them as JSON. Each email or draft becomes a tickable line whose importance verdict decides
 * whether it starts ticked and whether a warning is added. describeChange then fills in the
 * headline and explanation for the action. Trash and sending require two confirmations, and
 * finalConfirmationOf builds the second card from the ids kept after the first.
 */
#include "core/execution/confirmation.hpp"

#include <algorithm>

#include "base/json_members.hpp"
#include "core/execution/importance.hpp"
#include "mail/model/count_phrase.hpp"
#include "mail/model/email_address.hpp"

namespace velmora {
namespace {

// The singular or plural form of a phrase for k items.
const char* form(std::size_t k, const char* one, const char* many) {
  // Example: k = 1 with ("looks", "look") gives "looks"; any other k, zero included, gives "look".
  return k == 1 ? one : many;
}

// Important emails start unticked only when untickWhenImportant is set, which
// buildConfirmationRequest does for Trash alone. For other actions they are flagged but stay
// ticked.
ConfirmationItem itemFor(const EmailRecord& email, bool untickWhenImportant) {
  const ImportanceVerdict verdict = assessImportance(email);
  return {.id = email.id,
          .fromDisplay = displayForm(email.from),
          .subject = email.subject,
          .receivedAt = email.receivedAt,
          .isImportant = verdict.isImportant,
          .importanceReasons = verdict.reasons,
          .includedByDefault = !(untickWhenImportant && verdict.isImportant)};
}

// A draft's importance is judged by the email it answers or draws on, and an important one starts
// unticked whatever the action.
ConfirmationItem itemFor(const DraftToSend& draft) {
  const ImportanceVerdict verdict = assessImportance(draft.sourceEmail);
  return {.id = draft.draftId,
          .fromDisplay = "To: " + draft.toDisplay,
          .subject = draft.subject,
          .receivedAt = draft.sourceEmail.receivedAt,
          .isImportant = verdict.isImportant,
          .importanceReasons = verdict.reasons,
          .includedByDefault = !verdict.isImportant,
          .preview = draft.bodyPreview};
}

std::size_t importantCount(const std::vector<ConfirmationItem>& items) {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [](const auto& item) { return item.isImportant; }));
}

void describeChange(const ConfirmationInput& input, ConfirmationRequest& request) {
  const std::string emails = countPhrase(request.emails.size());
  const std::string destination = input.destinationLabel.value_or("");
  const std::string label = input.labelName.value_or("");
  // The action is matched as a string. An action not listed here leaves headline and explanation
  // empty and keeps the default of one confirmation; Trash is the only one here raised to two.
  if (input.action == "trash_emails") {
    request.requiredConfirmations = 2;
    request.headline = "Move " + emails + " to Trash";
    // An empty retention text adds nothing; any other text is put in parentheses after "from
    // there".
    const std::string retention =
        input.trashRetention.empty() ? "" : " (" + input.trashRetention + ")";
    request.explanation = "Emails go to Trash and can be restored from there" + retention +
                          ". Nothing is permanently deleted.";
  } else if (input.action == "move_emails") {
    request.headline = "Move " + emails + " to the label \"" + destination + "\"";
    request.explanation = "The label \"" + destination +
                          "\" is created if it does not exist yet. The emails are removed from "
                          "the inbox and filed under it.";
  } else if (input.action == "archive_emails") {
    request.headline = "Archive " + emails;
    request.explanation = "The emails leave the inbox but stay searchable in All Mail.";
  } else if (input.action == "mark_read_state") {
    request.headline =
        "Mark " + emails + (input.markAsRead.value_or(false) ? " as read" : " as unread");
    request.explanation = "Only the read/unread state changes.";
  } else if (input.action == "create_label") {
    request.headline = "Create the label \"" + label + "\"";
    request.explanation = "A new empty label is added to your mailbox.";
  } else if (input.action == "delete_label") {
    request.headline = "Delete the empty label \"" + label + "\"";
    request.explanation =
        "The label holds no emails, so no email is affected. It is not deleted if it has any "
        "mail in it, and you can create it again at any time.";
  }
}

ConfirmationRequest buildSendRequest(const ConfirmationInput& input) {
  ConfirmationRequest request{.stepId = input.stepId, .action = input.action};
  for (const DraftToSend& draft : input.drafts) request.emails.push_back(itemFor(draft));
  // Example: with one important draft, the warning is the count phrase followed by " reply is to a
  // thread that looks important and is unticked. Tick it only if you are sure."
  if (const std::size_t k = importantCount(request.emails); k > 0) {
    request.warnings.push_back(countPhrase(k) + form(k, " reply is", " replies are") +
                               " to a thread that looks important and " + form(k, "is", "are") +
                               " unticked. Tick " + form(k, "it", "them") +
                               " only if you are sure.");
  }
  // One draft flagged as already in the mailbox is enough to add the warning; an absent flag
  // counts as not existing.
  const bool anyExisting = std::any_of(input.drafts.begin(), input.drafts.end(), [](const auto& d) {
    return d.existingInMailbox.value_or(false);
  });
  if (anyExisting) {
    request.warnings.push_back(
        "Some of these drafts were already in your mailbox, not written here. Read the text "
        "under each one before you send.");
  }
  // Sending needs two confirmations whether or not any warning was added.
  request.requiredConfirmations = 2;
  request.headline = "Send " + countPhrase(request.emails.size());
  request.explanation =
      "These drafts were already created and shown to you for review. Sending cannot be undone.";
  return request;
}

}  // namespace

ConfirmationRequest buildConfirmationRequest(const ConfirmationInput& input) {
  // Sending is built from input.drafts only; every other action takes its lines from input.emails.
  if (input.action == "send_drafts") return buildSendRequest(input);
  ConfirmationRequest request{.stepId = input.stepId, .action = input.action};
  const bool trash = input.action == "trash_emails";
  for (const EmailRecord& email : input.emails) request.emails.push_back(itemFor(email, trash));
  if (const std::size_t k = importantCount(request.emails); k > 0) {
    // The Trash warning says important lines are unticked, matching itemFor. Other actions only
    // say how many look important.
    request.warnings.push_back(
        trash ? countPhrase(k) + " " + form(k, "looks", "look") + " important and " +
                    form(k, "is", "are") + " unticked. Tick " + form(k, "it", "them") +
                    " only if you are sure."
              : countPhrase(k) + " in this list " + form(k, "looks", "look") + " important.");
  }
  describeChange(input, request);
  return request;
}

ConfirmationRequest finalConfirmationOf(const ConfirmationRequest& first,
                                        const std::vector<std::string>& chosenIds) {
  // Copies the first card, keeping its warnings and explanation, then rebuilds the lines in the
  // first card's order rather than chosenIds' order. Chosen ids that were not on the first card
  // are not added.
  ConfirmationRequest final = first;
  final.emails.clear();
  for (const ConfirmationItem& item : first.emails) {
    if (std::find(chosenIds.begin(), chosenIds.end(), item.id) == chosenIds.end()) continue;
    final.emails.push_back(item);
    final.emails.back().includedByDefault = true;
  }
  // The count comes from chosenIds itself, not from the rebuilt lines.
  const std::string chosen = countPhrase(chosenIds.size());
  // Any action other than sending gets the Trash wording, since Trash is the other action built
  // with two confirmations.
  final.headline = first.action == "send_drafts"
                       ? "Final confirmation: send " + chosen
                       : "Final confirmation: move " + chosen + " to Trash";
  return final;
}

void to_json(Json& json, const ConfirmationItem& item) {
  json = Json::object();
  json["id"] = item.id;
  json["fromDisplay"] = item.fromDisplay;
  json["subject"] = item.subject;
  json["receivedAt"] = item.receivedAt;
  json["isImportant"] = item.isImportant;
  json["importanceReasons"] = item.importanceReasons;
  json["includedByDefault"] = item.includedByDefault;
  json_members::putOptional(json, "preview", item.preview);
}

void to_json(Json& json, const ConfirmationRequest& request) {
  json = Json::object();
  json["stepId"] = request.stepId;
  json["action"] = request.action;
  json["emails"] = request.emails;
  json["warnings"] = request.warnings;
  json["requiredConfirmations"] = request.requiredConfirmations;
  json["headline"] = request.headline;
  json["explanation"] = request.explanation;
}

}  // namespace velmora
