/*
 * Splits one drafting instruction meant for several e-mails into each e-mail's own part.
 * needsSplit first decides without the model whether a split is worth a call: two or more senders
 * named by a word of the instruction, or two longer pieces together with phrasing such as "for the
 * ..." that addresses a part. Only then is the model sent the ids, senders and subjects.
 * completeSplit accepts its answer only when every e-mail gets a non-empty instruction. Any thrown
 * failure gives an empty map.
 */
#include <unordered_set>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "intelligence/draft_prompts.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "intelligence/model_exchange.hpp"
#include "intelligence/reply_forms.hpp"

namespace velmora {
namespace {

constexpr std::size_t kShortestName = 3;

// Lower-cased runs of letters, decimal digits, straight or curly apostrophes and hyphens, so
// "o'neil" and "jean-luc" stay single words; duplicates collapse in the set.
std::unordered_set<std::string> instructionWords(const std::string& instruction) {
  static const Regex kWord("[\\p{L}\\p{Nd}'\\x{2019}-]+", Regex::kCaseSensitive);
  const std::string lowered = text::toLower(utf8::sanitize(instruction));
  std::unordered_set<std::string> words;
  for (const RegexMatch& match : kWord.searchAll(lowered)) words.emplace(match.group(lowered));
  return words;
}

// A sender counts as named when any white-space separated word of its lower-cased display name, at
// least kShortestName code points long, appears whole among the instruction words. "Tell Anna yes"
// names "Anna Berg", but a two-letter name word such as "Al" never matches. Senders without a
// display name are never named.
bool isNamed(const EmailRecord& email, const std::unordered_set<std::string>& words) {
  if (!email.from.name) return false;
  static const Regex kSpace("\\s+");
  const std::string lowered = text::toLower(utf8::sanitize(*email.from.name));
  std::size_t start = 0;
  const auto isNameWord = [&](std::string_view word) {
    return utf8::countCodePoints(word) >= kShortestName && words.contains(std::string(word));
  };
  for (const RegexMatch& space : kSpace.searchAll(lowered)) {
    if (isNameWord(std::string_view(lowered).substr(start, space.begin() - start))) return true;
    start = space.end();
  }
  // The word after the last space run is checked here; a name with no white space at all is
  // checked only here.
  return isNameWord(std::string_view(lowered).substr(start));
}

bool isMultiPart(const std::string& instruction) {
  // Pieces end at runs of ".", "!", "?" or ";" followed by white space, or at line feeds. A piece
  // counts only with more than two code points after trimming, so "ok." alone does not.
  static const Regex kPieceBoundary("[.!?;]+(?=\\s)|\\n+");
  static const Regex kAddressedPart("\\b(?:for|regarding|about)\\s+(?:the|that|this)\\s+\\w");
  const std::string valid = utf8::sanitize(instruction);
  std::size_t longPieces = 0;
  std::size_t start = 0;
  const auto count = [&](std::string_view piece) {
    if (utf8::countCodePoints(text::trim(piece)) > 2) ++longPieces;
  };
  for (const RegexMatch& boundary : kPieceBoundary.searchAll(valid)) {
    count(std::string_view(valid).substr(start, boundary.begin() - start));
    start = boundary.end();
  }
  count(std::string_view(valid).substr(start));
  // "Accept the offer for the Monday meeting. Decline the rest." has two long pieces and matches
  // "for the M", so it is multi-part.
  return longPieces >= 2 && kAddressedPart.test(valid);
}

bool needsSplit(const std::vector<EmailRecord>& emails, const std::string& instruction) {
  const std::unordered_set<std::string> words = instructionWords(instruction);
  const auto named = std::count_if(emails.begin(), emails.end(),
                                   [&](const EmailRecord& email) { return isNamed(email, words); });
  // One named sender alone is not enough; at least two are needed unless the instruction is
  // multi-part.
  return named >= 2 || isMultiPart(instruction);
}

Json splitRequest(const std::vector<EmailRecord>& emails, const std::string& instruction) {
  Json shown = Json::array();
  for (const EmailRecord& email : emails) {
    shown.push_back(Json{
        {"emailId", email.id}, {"sender", displayForm(email.from)}, {"subject", email.subject}});
  }
  return Json{{"instruction", instruction}, {"emails", std::move(shown)}};
}

std::map<std::string, std::string> completeSplit(const Json& reply,
                                                 const std::vector<EmailRecord>& emails) {
  std::unordered_set<std::string> ids;
  for (const EmailRecord& email : emails) ids.insert(email.id);
  std::map<std::string, std::string> split;
  // Entries whose id is not one of the e-mails, or whose instruction is blank, are dropped; a
  // repeated id keeps its last entry.
  for (const Json& entry : reply["instructions"]) {
    const std::string& id = entry["emailId"].get_ref<const std::string&>();
    const std::string_view own = text::trim(entry["instruction"].get_ref<const std::string&>());
    if (ids.contains(id) && !own.empty()) split[id] = std::string(own);
  }
  // All or nothing: if any e-mail is left without its own part, the whole split is dropped and
  // every e-mail follows the full instruction.
  if (split.size() != ids.size()) split.clear();
  return split;
}

}  // namespace

std::map<std::string, std::string> MailIntelligence::instructionsPerSender(
    const std::vector<EmailRecord>& emails, const std::string& instruction) const {
  // Fewer than two e-mails never need a split, and the model is asked only when needsSplit says
  // so.
  if (emails.size() < 2 || !needsSplit(emails, instruction)) return {};
  try {
    const Json reply = askModel(*options_.llm, draft_prompts::instructionSplit(),
                                splitRequest(emails, instruction), reply_forms::instructionSplit());
    return completeSplit(reply, emails);
  } catch (const std::exception&) {
    // A failed split is no failure: every e-mail then follows the whole instruction.
    return {};
  }
}

}  // namespace velmora
