#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "intelligence/draft_proposal.hpp"
#include "intelligence/reference_document.hpp"

namespace velmora {

// Lower-cased, every white space run one space, trimmed: the form quotes are compared in.
std::string normalizeForQuote(std::string_view text);

// Keeps only the quotes a model reports that really occur in the document it names. Each
// document is normalized once, so one verifier serves a whole drafting step.
class QuoteVerifier {
 public:
  explicit QuoteVerifier(const std::vector<ReferenceDocument>& documents);

  // The reported quotes ({documentName, quote} objects, already checked for shape) whose
  // document was given and whose normalized text holds the normalized quote, in order.
  std::vector<DocumentQuote> verified(const Json& reportedQuotes) const;

 private:
  std::unordered_map<std::string, std::string> normalizedByName_;
};

}  // namespace velmora
