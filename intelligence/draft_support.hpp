#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/detect_refusal.hpp"
#include "base/json.hpp"
#include "intelligence/draft_proposal.hpp"
#include "intelligence/in_quotes.hpp"
#include "intelligence/quote_verifier.hpp"
#include "intelligence/reference_document.hpp"

// Pieces both drafting operations share.
namespace velmora::drafting {

// "I could not find "a", "b" among your uploaded documents, so <consequence> <it|them>."
std::string missingDocumentsWarning(const std::vector<std::string>& missingNames,
                                    std::string_view consequence);

// The passages as the model receives them: each with `name` and `text`.
Json referenceDocumentsJson(const std::vector<DocumentPassage>& passages);

// Fills in what the model reported besides the text: verified quotes, its two notes (trimmed,
// left out when blank) and its flag on instructions aimed at the assistant.
void takeModelNotes(DraftProposal& proposal, const Json& reply, const QuoteVerifier& quotes);

// "returned nothing" for an empty reply, "declined" for a refusal.
std::string_view refusalWording(ai::Refusal refusal);

}  // namespace velmora::drafting
