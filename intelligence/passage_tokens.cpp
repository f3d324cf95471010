/*
 * Breaks text into ranking terms for passage selection. The text is lower-cased, then forEachRun
 * walks it once, byte by byte for ASCII and by decoded code point otherwise, handing over each run
 * of token characters. Each run is stripped of edge symbols and kept when long enough and not a
 * stop word. passageTokens collects the terms as strings, while forEachPassageToken hands out
 * views into the lower-cased copy.
 */
#include "intelligence/passage_tokens.hpp"

#include <unicode/uchar.h>

#include <unordered_set>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora {
namespace {

constexpr std::size_t kShortestToken = 3;
constexpr std::size_t kLongestStopWord = 6;

// Besides ASCII letters and digits, "$", "%" and "." keep prices, percentages and decimals
// together in one run.
bool isAsciiTokenByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' ||
         c == '%' || c == '.';
}

// Letters of any script and decimal digits.
bool isTokenCodePoint(char32_t c) {
  return u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c));
}

// Leading ".", "$" and "%" are removed but only trailing "." is, so "...50%." gives "50%". A run
// made only of these symbols becomes empty.
std::string_view stripEdges(std::string_view token) {
  const std::size_t first = token.find_first_not_of(".$%");
  if (first == std::string_view::npos) return {};
  token.remove_prefix(first);
  // The first remaining character is not a dot, so last is never npos here and last + 1 stays in
  // range.
  const std::size_t last = token.find_last_not_of('.');
  return token.substr(0, last + 1);
}

// Visits each maximal run of token characters. Hand-written rather than a pattern: documents of
// several megabytes are tokenized once per drafting step.
template <typename Visit>
void forEachRun(std::string_view text, Visit visit) {
  // npos means the walk is not inside a run; otherwise start holds the run's first byte.
  std::size_t start = std::string_view::npos;
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t here = offset;
    const auto byte = static_cast<unsigned char>(text[offset]);
    bool inToken = false;
    if (byte < 0x80) {
      inToken = isAsciiTokenByte(text[offset]);
      ++offset;
    } else {
      // decodeAt moves offset past the whole code point, so run bounds always fall on code point
      // boundaries.
      inToken = isTokenCodePoint(utf8::decodeAt(text, offset));
    }
    if (inToken && start == std::string_view::npos) start = here;
    if (!inToken && start != std::string_view::npos) {
      visit(text.substr(start, here - start));
      start = std::string_view::npos;
    }
  }
  // A run that reaches the end of the text is handed over here.
  if (start != std::string_view::npos) visit(text.substr(start));
}

// At least three characters; only short tokens need counting, as a character takes at most four
// bytes.
bool hasTokenLength(std::string_view token) {
  // Fewer than 3 bytes cannot hold 3 code points, and 12 bytes or more must, since one takes at
  // most 4 bytes; only 3 to 11 bytes need counting. "日本" is 6 bytes but 2 code points, so it is
  // dropped.
  if (token.size() < kShortestToken) return false;
  return token.size() >= 4 * kShortestToken || utf8::countCodePoints(token) >= kShortestToken;
}

}  // namespace

bool isStopWord(std::string_view word) {
  static const std::unordered_set<std::string_view> kStopWords = {
      "the",   "and",   "for",    "are",    "but",   "not",    "you",   "all",   "any",  "can",
      "had",   "her",   "was",    "one",    "our",   "out",    "has",   "have",  "from", "that",
      "this",  "with",  "will",   "your",   "what",  "when",   "where", "which", "who",  "why",
      "how",   "would", "could",  "should", "about", "into",   "than",  "then",  "them", "they",
      "their", "there", "these",  "those",  "been",  "being",  "were",  "does",  "did",  "done",
      "just",  "like",  "also",   "more",   "most",  "some",   "such",  "only",  "very", "over",
      "under", "after", "before", "again",  "once",  "here",   "each",  "other", "own",  "same",
      "too",   "its",   "it's",   "i'm",    "we're", "you're", "of",    "to",    "in",   "on",
      "at",    "by",    "an",     "as",     "be",    "is",     "or",    "if",    "so",   "do",
      "no",    "up",    "my",     "me",     "he",    "she",    "we",    "us"};
  // The length check skips the set lookup for words longer than the longest stop word.
  return word.size() <= kLongestStopWord && kStopWords.contains(word);
}

void forEachPassageToken(std::string_view text,
                         const std::function<void(std::string_view)>& visit) {
  // Lower-casing also turns ill-formed bytes into U+FFFD, which is no token character.
  const std::string lowered = text::toLower(text);
  forEachRun(lowered, [&](std::string_view run) {
    const std::string_view token = stripEdges(run);
    // The stop-word check runs on the stripped token, so the run "the." is left out as "the".
    if (!hasTokenLength(token) || isStopWord(token)) return;
    visit(token);
  });
}

std::vector<std::string> passageTokens(std::string_view text) {
  std::vector<std::string> tokens;
  // Views point into the lower-cased copy inside forEachPassageToken, so each one is copied into a
  // string here.
  forEachPassageToken(text, [&](std::string_view token) { tokens.emplace_back(token); });
  return tokens;
}

}  // namespace velmora
