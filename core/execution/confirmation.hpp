#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "mail/model/email_record.hpp"

namespace velmora {

// One tickable line of a confirmation card: an email, or a draft when sending.
struct ConfirmationItem {
  std::string id;  // the email's id; for sending, the draft id
  std::string fromDisplay;
  std::string subject;
  std::string receivedAt;
  bool isImportant = false;
  std::vector<std::string> importanceReasons;
  bool includedByDefault = true;
  std::optional<std::string> preview;  // sending only: the start of the draft's text

  bool operator==(const ConfirmationItem&) const = default;
};

struct ConfirmationRequest {
  std::string stepId;
  std::string action;  // the step type being confirmed
  std::vector<ConfirmationItem> emails;
  std::vector<std::string> warnings;
  int requiredConfirmations = 1;
  std::string headline;
  std::string explanation;

  bool operator==(const ConfirmationRequest&) const = default;
};

// A draft about to be sent, as the send confirmation shows it.
struct DraftToSend {
  std::string draftId;
  std::string toDisplay;
  std::string subject;
  EmailRecord sourceEmail;  // the email the draft answers or draws on
  std::optional<bool> existingInMailbox;
  std::optional<std::string> bodyPreview;
};

struct ConfirmationInput {
  std::string stepId;
  std::string action;
  std::vector<EmailRecord> emails;  // empty for label steps and for sending
  std::optional<std::string> destinationLabel;
  std::optional<bool> markAsRead;
  std::optional<std::string> labelName;
  std::vector<DraftToSend> drafts;  // sending only
  std::string trashRetention;       // the mailbox's, for Trash
};

// The card for one change: its lines, warnings, headline and explanation. Pure.
ConfirmationRequest buildConfirmationRequest(const ConfirmationInput& input);

// The second round of a two-confirmation action (Trash or sending): only the lines chosen the
// first time, all ticked, under a "Final confirmation: ..." headline.
ConfirmationRequest finalConfirmationOf(const ConfirmationRequest& first,
                                        const std::vector<std::string>& chosenIds);

void to_json(Json& json, const ConfirmationItem& item);
void to_json(Json& json, const ConfirmationRequest& request);

}  // namespace velmora
