/*
 * Recognises the follow-ups a conversation can answer without a model, using fixed patterns: undo,
 * show more with an optional count, showing drafts again, and mail from the same senders as
 * earlier list positions. Each test takes the raw message on its own. sameSendersReference passes
 * the tail of the message to positionsIn, which turns it into 1-based positions. The patterns are
 * built once as function statics.
 */
#include "core/conversation/follow_ups.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "base/regex.hpp"
#include "base/text.hpp"

namespace velmora::follow_ups {
namespace {

// Group 1 holds the optional count, and no group means the user gave none. A digit run longer than
// six is returned as 1000000 so std::stoi cannot overflow: "next 99999999999" yields 1000000.
std::optional<int> capturedNumber(std::string_view text, const RegexMatch& match) {
  if (!match.matched(1)) return std::nullopt;
  const std::string_view digits = match.group(text, 1);
  if (digits.size() > 6) return 1000000;  // any huge count is clamped later anyway
  return std::stoi(std::string(digits));
}

// Turns a reference such as "2 and the fourth" into {2, 4}. Numerals of up to three digits and
// ordinals are both collected, and number words are read only when neither gave anything. The set
// drops repeats and keeps the positions ascending.
std::vector<std::int64_t> positionsIn(std::string_view reference) {
  static const Regex digits("\\b(\\d{1,3})\\b");
  static const Regex ordinals(
      "\\b(first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth)\\b");
  static const Regex numberWords("\\b(one|two|three|four|five|six|seven|eight|nine|ten)\\b");
  static const std::array<const char*, 10> ordinalNames = {"first", "second", "third",   "fourth",
                                                           "fifth", "sixth",  "seventh", "eighth",
                                                           "ninth", "tenth"};
  static const std::array<const char*, 10> numberNames = {"one", "two",   "three", "four", "five",
                                                          "six", "seven", "eight", "nine", "ten"};
  const auto indexIn = [](const auto& names, std::string_view word) {
    const std::string lower = text::toLower(word);
    return static_cast<std::int64_t>(std::find(names.begin(), names.end(), lower) - names.begin()) +
           1;
  };
  std::set<std::int64_t> found;
  for (const RegexMatch& match : digits.searchAll(reference)) {
    found.insert(std::stoll(std::string(match.group(reference, 1))));
  }
  for (const RegexMatch& match : ordinals.searchAll(reference)) {
    found.insert(indexIn(ordinalNames, match.group(reference, 1)));
  }
  if (found.empty()) {
    for (const RegexMatch& match : numberWords.searchAll(reference)) {
      found.insert(indexIn(numberNames, match.group(reference, 1)));
    }
  }
  return {found.begin(), found.end()};
}

}  // namespace

bool isUndoRequest(std::string_view text) {
  static const Regex undo(
      "^\\s*(please\\s+)?undo(\\s+(that|it|this|the last (one|change|action)))?\\s*[.!]?\\s*$");
  return undo.test(text);
}

// The outer optional says whether the text is a show-more request at all, and the inner one holds
// the count. "show me the next 20 emails" gives 20, "more please" gives an empty inner optional,
// and "5 more" matches countMore.
std::optional<std::optional<int>> showMoreRequest(std::string_view text) {
  static const Regex nextPage(
      "^\\s*(?:(?:and|then|ok|okay|now)\\s+)*(?:please\\s+)?(?:(?:show|give|list|get|load|display)"
      "\\s+)?(?:me\\s+)?(?:the\\s+)?(?:next|more|another|older|earlier)\\s*(\\d+)?\\s*(?:emails?|"
      "mails?|messages?|ones|results)?\\s*(?:please)?\\s*[.!?]?\\s*$");
  static const Regex countMore(
      "^\\s*(?:(?:and|then|ok|okay|now)\\s+)*(?:please\\s+)?(?:(?:show|give|list|get|load|display)"
      "\\s+)?(?:me\\s+)?(\\d+)\\s+more\\s*(?:emails?|mails?|messages?|ones|results)?\\s*(?:please)?"
      "\\s*[.!?]?\\s*$");
  for (const Regex* pattern : {&nextPage, &countMore}) {
    if (const auto match = pattern->search(text)) return capturedNumber(text, *match);
  }
  return std::nullopt;
}

// A show-style verb at the start, then "draft" or "drafts", then "you" or "we", then a making verb
// must all appear in that order inside one sentence, because the gaps exclude . ? and !. "show the
// drafts you wrote" matches.
bool isWriteAgainRequest(std::string_view text) {
  static const Regex writeAgain(
      "^\\s*(?:(?:ok|okay|now|and|then|please)\\s+)*(?:show|see|view|open|display|bring "
      "up)\\b[^.?!]"
      "*\\bdrafts?\\b[^.?!]*\\b(?:you|we)\\b[^.?!]*\\b(?:made|wrote|written|created|drafted|"
      "prepared)\\b");
  return writeAgain.test(text);
}

std::optional<SenderReference> sameSendersReference(std::string_view text,
                                                    bool topicWordsDisqualify) {
  static const Regex action(
      "\\b(?:delete|trash|remove|archive|move|label|mark|reply|respond|draft|send|forward|summari["
      "sz]e|unsubscribe)\\b");
  static const Regex trigger(
      "\\b(?:similar\\s+to|(?:emails?|mails?|messages?|ones?)\\s+like|same\\s+(?:senders?|person|"
      "people|company|address(?:es)?)\\s+as|from\\s+(?:the\\s+)?same\\s+(?:senders?|person|people|"
      "company)\\s+as|(?:more|other)\\s+(?:emails?\\s+|mails?\\s+)?from\\s+(?:the\\s+)?(?:senders?"
      "\\s+of|people\\s+who\\s+sent|whoever\\s+sent))\\s+(.+?)\\s*[.?!]*\\s*$");
  static const Regex topicWord("\\b(?:topic|subject|about|content|kind|type)\\b");
  static const Regex everything(
      "^(?:them|those|these|all\\s+of\\s+(?:them|those|these)|that\\s+list|this\\s+list)\\b");
  // An action verb anywhere in the text rules it out, so "delete emails like 2" returns nullopt.
  if (action.test(text)) return std::nullopt;
  const auto match = trigger.search(text);
  if (!match) return std::nullopt;
  if (topicWordsDisqualify && topicWord.test(text)) return std::nullopt;
  // Group 1 is everything after the trigger, without trailing punctuation: "emails like 2 and 4."
  // gives "2 and 4". "those" or "all of them" means the whole list, and any other reference must
  // name a position.
  const std::string reference = text::toLower(match->group(text, 1));
  if (everything.test(reference)) return AllOfThem{};
  std::vector<std::int64_t> positions = positionsIn(reference);
  if (positions.empty()) return std::nullopt;
  return positions;
}

bool isSameSendersAnswer(std::string_view text) {
  static const Regex answer(
      "\\b(?:same\\s+)?(?:senders?|person|people|company|who\\s+sent|from)\\b");
  static const Regex words("\\S+");
  // The text needs a sender-like word and at most six whitespace-separated words, so a long
  // sentence that merely contains "from" is not taken as the answer.
  return answer.test(text) && words.searchAll(text).size() <= 6;
}

}  // namespace velmora::follow_ups
