#include "intelligence/passage_tokens.hpp"

#include <unordered_set>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora {
namespace {

constexpr std::size_t kShortestToken = 3;

std::string_view stripEdges(std::string_view token) {
  const std::size_t first = token.find_first_not_of(".$%");
  if (first == std::string_view::npos) return {};
  token.remove_prefix(first);
  const std::size_t last = token.find_last_not_of('.');
  return token.substr(0, last + 1);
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
  return kStopWords.contains(word);
}

std::vector<std::string> passageTokens(std::string_view text) {
  static const Regex kRun("[\\p{L}\\p{Nd}$%.]+", Regex::kCaseSensitive);
  const std::string lowered = text::toLower(utf8::sanitize(text));
  std::vector<std::string> tokens;
  for (const RegexMatch& match : kRun.searchAll(lowered)) {
    const std::string_view token = stripEdges(match.group(lowered));
    if (token.size() < kShortestToken || utf8::countCodePoints(token) < kShortestToken) continue;
    if (!isStopWord(token)) tokens.emplace_back(token);
  }
  return tokens;
}

}  // namespace velmora
