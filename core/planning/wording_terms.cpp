/*
 * Provides the wording helpers the planning guards share: digits or number and ordinal words
 * turned into values, regex patterns built once in function-local statics, a word-overlap test for
 * whether a message points at an older list, and the planning wording that joins the request with
 * recent requests and any open question.
 */
#include "core/planning/wording_terms.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <set>

#include "base/text.hpp"

namespace velmora::wording {
namespace {

constexpr std::array<std::string_view, 12> kNumberWords = {"one",  "two", "three",  "four",
                                                           "five", "six", "seven",  "eight",
                                                           "nine", "ten", "eleven", "twelve"};
constexpr std::array<std::string_view, 10> kOrdinalWords = {
    "first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth"};

// Returns the 1-based position of the lower-cased word, so "Three" in kNumberWords gives 3; the
// comparison is exact, so "three," gives nothing.
std::optional<std::int64_t> wordIndex(std::string_view word, const auto& words) {
  const std::string lowered = text::toLower(word);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (lowered == words[i]) return static_cast<std::int64_t>(i + 1);
  }
  return std::nullopt;
}

// Reads only the digits at the start, so "21st" gives 21 and "x2" gives nothing.
std::optional<std::int64_t> leadingDigits(std::string_view text) {
  std::int64_t value = 0;
  std::size_t i = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Saturates instead of overflowing: once another digit would pass the int64 maximum, value
    // stays at that maximum for the remaining digits.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  if (i == 0) return std::nullopt;
  return value;
}

const std::set<std::string_view>& listStopWords() {
  static const std::set<std::string_view> words = {
      "will", "show",  "you",   "the",  "most",   "recent", "emails",  "email",
      "mail", "mails", "inbox", "your", "here",   "are",    "next",    "more",
      "say",  "see",   "ones",  "last", "newest", "latest", "message", "messages",
      "list", "from",  "with",  "that", "this",   "those",  "them",    "and",
      "for",  "first", "some",  "any",  "all"};
  return words;
}

std::set<std::string> longRuns(std::string_view text) {
  // The text is lowered before matching, so the case-sensitive class still catches capitals; any
  // other character ends a run, so "Acme-Invoices" gives acme and invoices.
  static const Regex run(R"([a-z0-9]{4,})", Regex::kCaseSensitive);
  const std::string lowered = text::toLower(text);
  std::set<std::string> runs;
  for (const RegexMatch& match : run.searchAll(lowered)) {
    runs.emplace(match.group(lowered));
  }
  return runs;
}

}  // namespace

std::optional<std::int64_t> numberValue(std::string_view word) {
  // Leading digits win over words, so numberValue("21st") is 21 as well.
  if (auto digits = leadingDigits(word)) return digits;
  return wordIndex(word, kNumberWords);
}

std::optional<std::int64_t> ordinalValue(std::string_view word) {
  if (auto digits = leadingDigits(word)) return digits;
  return wordIndex(word, kOrdinalWords);
}

const Regex& emailAddressPattern() {
  static const Regex pattern(R"([A-Za-z0-9_.+-]+@[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]+)+)");
  return pattern;
}

bool isWholeEmailAddress(std::string_view text) {
  static const Regex pattern(R"(^[A-Za-z0-9_.+-]+@[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]+)+\z)");
  return pattern.test(text);
}

const Regex& writingWordsPattern() {
  static const Regex pattern(R"(\b(send|write|compose|draft|email|e-mail|mail|message|forward)\b)");
  return pattern;
}

const Regex& replyWordsPattern() {
  static const Regex pattern(R"(\b(repl(y|ies|ying)|respond(ing)?)\b)");
  return pattern;
}

const Regex& earlierListPattern() {
  static const Regex pattern(
      R"(\b(?:first|original|earlier|previous|older|initial|top)\s+(?:list|page|results?|batch|25)\b|\bfrom\s+the\s+(?:first|earlier|previous|original)\b)");
  return pattern;
}

bool mentionsListSpecifically(std::string_view message, std::string_view listDescription,
                              std::string_view latestDescription) {
  const auto messageRuns = longRuns(message);
  const auto latestRuns = longRuns(latestDescription);
  for (const std::string& run : longRuns(listDescription)) {
    // Example: list "emails from Acme about invoices", latest "unread emails", message "delete the
    // invoices" gives true through invoices, while from and emails are stop words.
    if (!listStopWords().contains(run) && !latestRuns.contains(run) && messageRuns.contains(run)) {
      return true;
    }
  }
  return false;
}

std::string planningWording(std::string_view request, const PlannerContext& context) {
  std::vector<std::string> parts{std::string(request)};
  parts.insert(parts.end(), context.recentUserRequests.begin(), context.recentUserRequests.end());
  const auto& pending = context.pendingClarification;
  // Without a pending question two empty parts are still joined, so the wording then ends in
  // separators with nothing between them.
  parts.push_back(pending ? pending->originalRequest : "");
  parts.push_back(pending ? pending->question : "");
  return text::join(parts, " \n ");
}

}  // namespace velmora::wording
