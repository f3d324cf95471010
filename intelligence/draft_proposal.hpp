#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "mail/model/email_record.hpp"

namespace velmora {

// A passage of a reference document the draft relies on, verified to occur in it.
struct DocumentQuote {
  std::string documentName;
  std::string quote;

  bool operator==(const DocumentQuote&) const = default;
};

struct NewEmailTarget {
  std::vector<std::string> to;  // the recipients as the step gave them

  bool operator==(const NewEmailTarget&) const = default;
};

// One draft shown to the user for review.
struct DraftProposal {
  std::string emailId;  // the e-mail answered; "new-email:<recipients>" for a new e-mail
  EmailRecord sourceEmail;
  std::string toDisplay;
  std::string subject;
  std::string replyBody;
  std::vector<DocumentQuote> groundedIn;
  std::optional<std::string> missingInformation;
  std::optional<std::string> discrepancyNote;
  bool containsInstructionsToAssistant = false;
  std::optional<NewEmailTarget> newEmail;  // present only for a new e-mail

  bool operator==(const DraftProposal&) const = default;
};

// The user's answer to a draft review.
struct DraftReviewAnswer {
  std::vector<std::string> approvedEmailIds;  // empty when the user discards
  // Only the proposals whose text the user changed.
  std::optional<std::map<std::string, std::string>> editedBodiesByEmailId;

  bool operator==(const DraftReviewAnswer&) const = default;
};

// What a drafting operation hands back.
struct DraftResult {
  std::vector<DraftProposal> drafts;
  std::vector<std::string> warnings;
};

void to_json(Json& json, const DocumentQuote& quote);
void from_json(const Json& json, DocumentQuote& quote);
void to_json(Json& json, const NewEmailTarget& target);
void from_json(const Json& json, NewEmailTarget& target);
void to_json(Json& json, const DraftProposal& proposal);
void from_json(const Json& json, DraftProposal& proposal);
void to_json(Json& json, const DraftReviewAnswer& answer);
void from_json(const Json& json, DraftReviewAnswer& answer);

}  // namespace velmora
