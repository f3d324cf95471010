/*
 * Shared helpers for the drafting operations. They build the missing-documents warning and the
 * reference list sent to the model, and copy the model's notes and flag onto a proposal.
 */
#include "intelligence/draft_support.hpp"

#include "base/text.hpp"

namespace velmora::drafting {
namespace {

std::optional<std::string> note(const Json& reply, const char* member) {
  const auto found = reply.find(member);
  // A missing member, a null or any non-string value counts as no note.
  if (found == reply.end() || !found->is_string()) return std::nullopt;
  const std::string_view trimmed = text::trim(found->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::string missingDocumentsWarning(const std::vector<std::string>& missingNames,
                                    std::string_view consequence) {
  std::vector<std::string> names;
  for (const std::string& name : missingNames) names.push_back(inQuotes(name));
  // One missing name ends the sentence in "it.", two or more in "them.".
  return "I could not find " + text::join(names, ", ") + " among your uploaded documents, so " +
         std::string(consequence) + (missingNames.size() == 1 ? " it." : " them.");
}

Json referenceDocumentsJson(const std::vector<DocumentPassage>& passages) {
  Json documents = Json::array();
  for (const DocumentPassage& passage : passages) {
    documents.push_back(Json{{"name", passage.documentName}, {"text", passage.text}});
  }
  return documents;
}

void takeModelNotes(DraftProposal& proposal, const Json& reply, const QuoteVerifier& quotes) {
  proposal.groundedIn = quotes.verified(reply["usedDocumentPassages"]);
  proposal.missingInformation = note(reply, "missingInformation");
  proposal.discrepancyNote = note(reply, "discrepancyNote");
  // Read strictly with get<bool>: unlike the two notes, a non-boolean value throws rather than
  // being left out.
  proposal.containsInstructionsToAssistant = reply["containsInstructionsToAssistant"].get<bool>();
}

std::string_view refusalWording(ai::Refusal refusal) {
  // Every refusal kind other than kEmpty is worded as declined.
  return refusal == ai::Refusal::kEmpty ? "returned nothing" : "declined";
}

}  // namespace velmora::drafting
