/*
 * Checks the quotes a model says it took from reference documents. Document texts and quotes are
 * reduced to one form: sanitized, lower-cased, with whitespace runs collapsed to single spaces and
 * the ends dropped. A quote is kept only when its form occurs as a substring of its named
 * document's form.
 */
#include "intelligence/quote_verifier.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora {

std::string normalizeForQuote(std::string_view text) {
  const std::string lowered = text::toLower(utf8::sanitize(text));
  std::string normalized;
  normalized.reserve(lowered.size());
  bool inSpace = false;
  // The offset advances inside decodeAt, one code point per step, so start..offset spans exactly
  // the bytes of the code point just read.
  for (std::size_t offset = 0; offset < lowered.size();) {
    const std::size_t start = offset;
    if (text::isJsWhitespace(utf8::decodeAt(lowered, offset))) {
      inSpace = true;
      continue;
    }
    // A space is written only before the next non-space character and only after earlier output.
    // Leading and trailing whitespace therefore vanish, and "  Hello\n\tWorld  " becomes "hello
    // world".
    if (inSpace && !normalized.empty()) normalized += ' ';
    inSpace = false;
    normalized.append(lowered, start, offset - start);
  }
  return normalized;
}

QuoteVerifier::QuoteVerifier(const std::vector<ReferenceDocument>& documents) {
  for (const ReferenceDocument& document : documents) {
    // try_emplace keeps the first document when two share a name.
    normalizedByName_.try_emplace(document.name, normalizeForQuote(document.text));
  }
}

std::vector<DocumentQuote> QuoteVerifier::verified(const Json& reportedQuotes) const {
  std::vector<DocumentQuote> kept;
  for (const Json& reported : reportedQuotes) {
    DocumentQuote quote = reported.get<DocumentQuote>();
    const auto document = normalizedByName_.find(quote.documentName);
    // Quotes naming a document that was not given are dropped.
    if (document == normalizedByName_.end()) continue;
    const std::string normalized = normalizeForQuote(quote.quote);
    // A quote that normalizes to nothing is rejected, because an empty string would be found in
    // any document.
    if (!normalized.empty() && document->second.find(normalized) != std::string::npos) {
      kept.push_back(std::move(quote));
    }
  }
  return kept;
}

}  // namespace velmora
