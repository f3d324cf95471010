/*
 * Reads a user message for a reference to positions in a numbered email list and returns them
 * sorted and distinct. Quoted passages are blanked first. A Reader then tries an exclusion pattern
 * and a parity pattern, and only if neither matched does it try one of several single patterns in
 * turn. Each non-empty reading is recorded, and a result is returned only when exactly one reading
 * was recorded and every position lies between 1 and the list size. Most patterns also require the
 * matched words to hold every digit run of the message, so stray numbers lead to a refusal.
 */
#include "core/planning/position_reference.hpp"

#include <algorithm>
#include <string>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "core/planning/wording_terms.hpp"

namespace velmora {
namespace {

using Positions = std::vector<std::int64_t>;
using wording::kNoun;
using wording::kNumber;
using wording::kOrdinal;

// No plan carries more positions than this, so a wider reading ("the first 10000000") is
// refused instead of being spelt out.
constexpr std::int64_t kMaxPositions = 500;

// Replaces the placeholders ORD, NUM and NOUN with the shared term patterns. Each search resumes
// after the inserted text, so a value containing its own placeholder name cannot loop.
std::string withTerms(std::string_view pattern) {
  std::string result(pattern);
  for (const auto& [name, value] :
       {std::pair{std::string_view("ORD"), kOrdinal}, {"NUM", kNumber}, {"NOUN", kNoun}}) {
    for (auto at = result.find(name); at != std::string::npos; at = result.find(name, at)) {
      result.replace(at, name.size(), value);
      at += value.size();
    }
  }
  return result;
}

// Text inside straight or curly double quotes becomes a single space, so numbers and words in
// quoted text are never read as positions.
std::string withoutQuotedPassages(std::string_view message) {
  static const Regex quoted(R"("[^"]*"|“[^”]*”)");
  return std::string(text::trim(quoted.replaceAll(message, " ")));
}

// Counts separate digit runs; covers compares this count for a matched part against the whole
// message.
std::size_t digitRuns(std::string_view text) {
  static const Regex digits(R"(\d+)");
  return digits.searchAll(text).size();
}

Positions numbersIn(std::string_view text) {
  static const Regex digits(R"(\d+)");
  Positions numbers;
  for (const RegexMatch& match : digits.searchAll(text)) {
    numbers.push_back(*wording::numberValue(match.group(text)));
  }
  return numbers;
}

// Gives the value of each ordinal term in the text, in order of appearance.
Positions ordinalValuesIn(std::string_view text) {
  static const Regex ordinal(withTerms(R"(\bORD\b)"));
  Positions values;
  for (const RegexMatch& match : ordinal.searchAll(text)) {
    values.push_back(*wording::ordinalValue(match.group(text)));
  }
  return values;
}

// Refuses reversed ranges and spans of more than kMaxPositions. For example, range(3, 6) gives 3,
// 4, 5, 6; range(1, 500) gives 500 positions; range(1, 501) gives nothing.
std::optional<Positions> range(std::int64_t first, std::int64_t last) {
  if (last < first || last - first >= kMaxPositions) return std::nullopt;
  Positions positions;
  // Counted from first, so that a range ending at the largest number still ends.
  for (std::int64_t offset = 0; offset <= last - first; ++offset)
    positions.push_back(first + offset);
  return positions;
}

// Holds one message plus the accumulated reading state: how many readings were recorded, the last
// recorded positions, and whether an exclusion word forced a refusal. Because this state
// accumulates, each Reader serves a single read.
class Reader {
 public:
  explicit Reader(std::string message) : message_(std::move(message)) {}

  std::optional<Positions> read(std::optional<std::int64_t> size) {
    // A second action verb after "and", "then" or "also" means the message asks for more than
    // picking positions, so nothing is returned.
    static const Regex secondAction(
        R"(\b(?:and|then|also)\s+(?:mark|delete|trash|archive|move|reply|respond|summari[sz]e|label)\b)");
    if (message_.empty() || secondAction.test(message_)) return std::nullopt;
    // Exclusion and parity are both tried. If both record something, readings_ becomes 2 and the
    // message is refused. The single patterns run only when neither of them matched.
    const bool excluded = readExclusion(size);
    if (refused_) return std::nullopt;
    const bool parity = readParity(size);
    if (!excluded && !parity) readOnePattern(size);
    // Zero readings (nothing understood, or a pattern that needed the unknown size) and two
    // readings both give nothing.
    if (readings_ != 1) return std::nullopt;
    // Without a size only the lower bound of 1 is checked.
    const bool outside = std::any_of(result_.begin(), result_.end(),
                                     [&](std::int64_t p) { return p < 1 || (size && p > *size); });
    if (outside) return std::nullopt;
    return result_;
  }

 private:
  // The part holds every number of the message.
  bool covers(std::string_view part) const { return digitRuns(part) == digitRuns(message_); }

  // Empty or refused readings are not counted. Otherwise the positions are sorted and
  // deduplicated, so "5, 2 and 5" records 2, 5.
  void record(std::optional<Positions> positions) {
    if (!positions || positions->empty()) return;
    std::sort(positions->begin(), positions->end());
    positions->erase(std::unique(positions->begin(), positions->end()), positions->end());
    result_ = std::move(*positions);
    ++readings_;
  }

  // Handles "except"-style phrasing. When the size is known and the captured part holds every
  // number of the message, the kept positions are 1 to size minus those named; "all except 2 and
  // the fourth" with size 6 keeps 1, 3, 5, 6. When no full pattern matches but an exclusion word
  // appears, refused_ makes the whole message yield nothing.
  bool readExclusion(std::optional<std::int64_t> size) {
    static const Regex except(withTerms(
        R"(\b(?:everything|all(?:\s+of\s+them)?|the\s+rest|them\s+all)?\s*(?:except|excluding|without|but\s+not|other\s+than|apart\s+from|besides|all\s+but|everything\s+but|skip(?:ping)?)\s+(?:for\s+)?(?:(?:numbers?|emails?|#)\s*)?(?:the\s+)?((?:ORD|\d+)(?:\s*(?:,|and|&)\s*(?:the\s+)?(?:ORD|\d+))*)\b)"));
    static const Regex exceptWord(
        R"(\b(?:except|excluding|without|but\s+not|other\s+than|apart\s+from|besides|all\s+but|everything\s+but|skip|skipping)\b)");
    static const Regex ordinal(withTerms(R"(\bORD\b)"));
    const auto match = except.search(message_);
    if (!match) {
      refused_ = exceptWord.test(message_);
      return false;
    }
    const std::string_view part = match->group(message_, 1);
    if (size && covers(part)) {
      // Ordinal terms are blanked before the digit runs are read, and their values are then added
      // separately.
      Positions excludedPositions = numbersIn(ordinal.replaceAll(part, " "));
      const Positions ordinals = ordinalValuesIn(part);
      excludedPositions.insert(excludedPositions.end(), ordinals.begin(), ordinals.end());
      Positions kept;
      // Candidates are capped at kMaxPositions, so a list of 800 emails keeps only candidates up
      // to 500.
      for (std::int64_t p = 1; p <= std::min(*size, kMaxPositions); ++p) {
        if (std::find(excludedPositions.begin(), excludedPositions.end(), p) ==
            excludedPositions.end()) {
          kept.push_back(p);
        }
      }
      record(std::move(kept));
    }
    // Returns true even when nothing was recorded, which still keeps the single patterns from
    // running.
    return true;
  }

  // Even counts from 2 and odd from 1, stepping by 2; "the odd ones" with size 5 gives 1, 3, 5.
  // Without a size nothing is recorded, but the match still counts as handled.
  bool readParity(std::optional<std::int64_t> size) {
    static const Regex parity(withTerms(R"(\b(even|odd)(?:[- ]numbered)?\s+NOUN\b)"));
    const auto match = parity.search(message_);
    if (!match) return false;
    if (size) {
      const bool even = text::equalsIgnoreCase(match->group(message_, 1), "even");
      Positions positions;
      for (std::int64_t p = even ? 2 : 1; p <= std::min(*size, kMaxPositions); p += 2) {
        positions.push_back(p);
      }
      record(std::move(positions));
    }
    return true;
  }

  void readOnePattern(std::optional<std::int64_t> size) {
    // Patterns run from most to least specific, and the first one that reports a match ends the
    // search even if it recorded nothing.
    if (readFirstOrLastN(size) || readRange() || readFirstOrLastOne(size)) return;
    readNumbersOrOrdinals();
  }

  static bool countsFromTop(std::string_view word) {
    const std::string lowered = text::toLower(word);
    return lowered == "first" || lowered == "top" || lowered == "latest" || lowered == "newest";
  }

  // Top-counting words give 1 to k without needing a size, while the other words need one; "the
  // last 3" with size 10 gives 8, 9, 10. A k below 1 or above the size matches but records
  // nothing.
  bool readFirstOrLastN(std::optional<std::int64_t> size) {
    static const Regex firstOrLast(withTerms(
        R"(\b(?:the\s+)?(first|top|last|bottom|latest|newest|oldest)\s+NUM(?:\s+NOUN)?\b)"));
    const auto match = firstOrLast.search(message_);
    if (!match || !covers(match->group(message_))) return false;
    const std::int64_t k = *wording::numberValue(match->group(message_, 2));
    if (k < 1) return true;
    if (countsFromTop(match->group(message_, 1))) {
      record(range(1, k));
    } else if (size && k <= *size) {
      record(range(*size - k + 1, *size));
    }
    return true;
  }

  // Reads "3-6" or "emails 3 to 6". The lookahead refuses times and percentages such as "3 to
  // 5pm", and a reversed range matches but records nothing.
  bool readRange() {
    static const Regex rangePattern(
        R"(\b(?:numbers?\s+|emails?\s+|#\s*)?(\d+)\s*(?:through|thru|to|until|-|–)\s*(\d+)(?!\s*(?:[ap]\.?m\b|o.clock|:|%))\b)");
    const auto match = rangePattern.search(message_);
    if (!match || !covers(match->group(message_))) return false;
    record(range(*wording::numberValue(match->group(message_, 1)),
                 *wording::numberValue(match->group(message_, 2))));
    return true;
  }

  // Reads phrases like "the first email" or "the last one". If the rest of the message holds
  // ordinals, as in "the first email and the third", it steps aside so the ordinal list reading
  // takes over.
  bool readFirstOrLastOne(std::optional<std::int64_t> size) {
    static const Regex firstOrLast(
        withTerms(R"(\b(?:the\s+)?(first|top|last|bottom|latest|newest|oldest)\s+NOUN\b)"));
    const auto match = firstOrLast.search(message_);
    if (!match) return false;
    const std::string rest = message_.substr(0, match->begin()) + message_.substr(match->end());
    if (ordinalList().test(rest)) return false;
    if (countsFromTop(match->group(message_, 1))) {
      record(Positions{1});
    } else if (size) {
      record(Positions{*size});
    }
    return true;
  }

  // Tries numbers after an action verb ("delete 2 and 5"), then numbers after a noun or # ("emails
  // 2, 4"), then a list of ordinals. Each is used only if it holds every digit run of the message.
  // The action pattern's lookahead refuses counts such as "delete 3 emails".
  void readNumbersOrOrdinals() {
    static const Regex actionNumbers(
        R"(\b(?:mark|delete|trash|archive|move|summari[sz]e|reply\s+to|reply|read|open|remove|star|restore)\s+(?:(?:emails?|mails?|messages?|numbers?|no\.?)\s+|#\s*)?(\d+(?:\s*(?:,|and|&)\s*(?:#\s*)?\d+)*)\b(?!\s*(?:emails?|mails?|messages?|items?|threads?|unread|read|old|new|newest|oldest|latest|recent|of\b)))");
    static const Regex nounNumbers(
        R"(\b(?:emails?|mails?|messages?|numbers?|no\.?|#)\s*(?!(?:emails?|mails?|messages?)\b)(\d+(?:\s*(?:,|and|&)\s*(?:#\s*)?\d+)*)\b)");
    auto match = actionNumbers.search(message_);
    if (!match) match = nounNumbers.search(message_);
    if (match && covers(match->group(message_, 1))) {
      record(numbersIn(match->group(message_, 1)));
      return;
    }
    const auto ordinals = ordinalList().search(message_);
    if (ordinals && covers(ordinals->group(message_, 1))) {
      record(ordinalValuesIn(ordinals->group(message_, 1)));
    }
  }

  static const Regex& ordinalList() {
    static const Regex pattern(withTerms(
        R"(\b((?:the\s+)?ORD(?:\s*(?:,|and|&)\s*(?:the\s+)?ORD)*)(?:\s+NOUN)?\b(?!\s+NUM\b))"));
    return pattern;
  }

  std::string message_;
  Positions result_;
  int readings_ = 0;
  bool refused_ = false;
};

}  // namespace

std::optional<std::vector<std::int64_t>> parsePositionReference(std::string_view message,
                                                                std::optional<std::int64_t> size) {
  return Reader(withoutQuotedPassages(message)).read(size);
}

}  // namespace velmora
