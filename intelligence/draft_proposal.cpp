/*
 * Converts the draft types to and from JSON. Each visitor template lists each member once with its
 * JSON name. The same list drives both writing and reading, so the names match in both directions.
 */
#include "intelligence/draft_proposal.hpp"

#include "base/json_members.hpp"

namespace velmora {
namespace {

// Templated on Proposal so one list serves the const proposal when writing and the mutable one
// when reading; a member added here joins both directions.
template <typename Proposal, typename Visit>
void forEachProposalMember(Proposal& proposal, Visit visit) {
  visit("emailId", proposal.emailId);
  visit("sourceEmail", proposal.sourceEmail);
  visit("toDisplay", proposal.toDisplay);
  visit("subject", proposal.subject);
  visit("replyBody", proposal.replyBody);
  visit("groundedIn", proposal.groundedIn);
  visit("missingInformation", proposal.missingInformation);
  visit("discrepancyNote", proposal.discrepancyNote);
  visit("containsInstructionsToAssistant", proposal.containsInstructionsToAssistant);
  visit("newEmail", proposal.newEmail);
}

template <typename Answer, typename Visit>
void forEachAnswerMember(Answer& answer, Visit visit) {
  visit("approvedEmailIds", answer.approvedEmailIds);
  visit("editedBodiesByEmailId", answer.editedBodiesByEmailId);
}

}  // namespace

void to_json(Json& json, const DocumentQuote& quote) {
  json = Json{{"documentName", quote.documentName}, {"quote", quote.quote}};
}
void from_json(const Json& json, DocumentQuote& quote) {
  // at() throws when a member is absent, so both members are required on input.
  json.at("documentName").get_to(quote.documentName);
  json.at("quote").get_to(quote.quote);
}
void to_json(Json& json, const NewEmailTarget& target) {
  json = Json{{"to", target.to}};
}
void from_json(const Json& json, NewEmailTarget& target) {
  json.at("to").get_to(target.to);
}

void to_json(Json& json, const DraftProposal& proposal) {
  // Resets to an empty object first, so any previous content of json is discarded before members
  // are written.
  json = Json::object();
  forEachProposalMember(proposal, json_members::Writer{json});
}
void from_json(const Json& json, DraftProposal& proposal) {
  forEachProposalMember(proposal, json_members::Reader{json});
}
void to_json(Json& json, const DraftReviewAnswer& answer) {
  json = Json::object();
  forEachAnswerMember(answer, json_members::Writer{json});
}
void from_json(const Json& json, DraftReviewAnswer& answer) {
  forEachAnswerMember(answer, json_members::Reader{json});
}

}  // namespace velmora
