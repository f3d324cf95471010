/*
 * Completes a model-written reply body. It trims the text and, when the text is judged English,
 * puts a greeting line in front unless one already begins it. It also appends "Best regards,"
 * unless its last non-blank line is already a closing. countWords tallies letter runs to judge
 * English: too many non-ASCII letters rule it out, two common English words rule it in, and a
 * short reply may rely on the context's common words instead. firstName builds the greeting's name
 * from the sender's display name.
 */
#include "intelligence/finish_reply_body.hpp"

#include <array>
#include <cstddef>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora {
namespace {

// Tallies from countWords: letters counts code points inside letter runs, nonAsciiLetters counts
// those above 127, words counts the runs, and commonWords counts the runs found in isCommonWord's
// list after lower-casing.
struct WordCounts {
  std::size_t letters = 0;
  std::size_t nonAsciiLetters = 0;
  std::size_t words = 0;
  std::size_t commonWords = 0;
};

bool isCommonWord(std::string_view lowered) {
  static constexpr std::array<std::string_view, 19> kCommon = {
      "the",  "and", "you",  "your", "please", "thank", "thanks", "is", "are", "will",
      "that", "for", "with", "sure", "fine",   "yes",   "no",     "ok", "okay"};
  return std::find(kCommon.begin(), kCommon.end(), lowered) != kCommon.end();
}

WordCounts countWords(std::string_view text) {
  static const Regex kWord("\\p{L}+", Regex::kCaseSensitive);
  WordCounts counts;
  for (const RegexMatch& match : kWord.searchAll(text)) {
    const std::string_view word = match.group(text);
    ++counts.words;
    // decodeAt moves offset past one code point, so this loop counts code points rather than
    // bytes; "café" gives 4 letters, 1 of them non-ASCII.
    for (std::size_t offset = 0; offset < word.size();) {
      ++counts.letters;
      if (utf8::decodeAt(word, offset) > 127) ++counts.nonAsciiLetters;
    }
    if (isCommonWord(text::toLower(word))) ++counts.commonWords;
  }
  return counts;
}

bool looksEnglish(std::string_view text, std::string_view context) {
  const WordCounts counts = countWords(text);
  // More than one letter in ten outside ASCII rules out English: with 30 letters, 4 non-ASCII
  // gives 40 > 30. With no letters at all, 0 > 0 fails and the checks go on.
  if (counts.nonAsciiLetters * 10 > counts.letters) return false;
  if (counts.commonWords >= 2) return true;
  // A short reply with fewer than two common words still counts as English when the context holds
  // at least three; "Confirmed, see attached" has 3 words and 0 common ones, so it passes only on
  // its context.
  return counts.words < 8 && countWords(context).commonWords >= 3;
}

// Walks back from the end one line feed at a time and returns the first line that is not blank
// after trimming. If every line is blank, it returns the trimmed first line, which is empty.
std::string_view lastNonBlankLine(std::string_view text) {
  for (std::string_view rest = text;;) {
    const std::size_t feed = rest.rfind('\n');
    const std::string_view line =
        text::trim(feed == std::string_view::npos ? rest : rest.substr(feed + 1));
    if (!line.empty() || feed == std::string_view::npos) return line;
    rest = rest.substr(0, feed);
  }
}

// Drops quotation marks and angle brackets, trims, and keeps what comes before the first white
// space, so "\"Anna Berg\"" gives "Anna". An absent name, or one made only of those marks, gives
// an empty string.
std::string firstName(const std::optional<std::string>& senderName) {
  if (!senderName) return {};
  std::string cleaned;
  for (char c : *senderName) {
    if (c != '"' && c != '<' && c != '>') cleaned += c;
  }
  const std::string_view trimmed = text::trim(cleaned);
  static const Regex kSpace("\\s");
  const auto space = kSpace.search(trimmed);
  return std::string(space ? trimmed.substr(0, space->begin()) : trimmed);
}

bool hasGreeting(std::string_view text) {
  static const Regex kGreeting(
      "^(?:hi|hello|hey|dear|good\\s+morning|good\\s+afternoon|good\\s+evening|greetings)\\b");
  return kGreeting.test(text);
}

// The line must be one closing phrase with an optional trailing comma, so "Best regards, Anna" or
// "Thanks again" does not count as a closing.
bool isClosing(std::string_view line) {
  static const Regex kClosing(
      "^(?:best|best\\s+regards|kind\\s+regards|kindest\\s+regards|warm\\s+regards|regards|"
      "sincerely|yours\\s+truly|yours\\s+sincerely|thanks|thank\\s+you|cheers|many\\s+thanks),?$");
  return kClosing.test(line);
}

}  // namespace

std::string finishReplyBody(std::string_view text, const std::optional<std::string>& senderName,
                            std::string_view context) {
  const std::string body(text::trim(text));
  // Empty text and text judged not English come back only trimmed.
  if (body.empty() || !looksEnglish(body, context)) return body;
  // The closing is judged on the body before any greeting is put in front of it.
  const std::string_view lastLine = lastNonBlankLine(body);
  const bool closes = isClosing(lastLine);
  std::string finished;
  if (!hasGreeting(body)) {
    const std::string name = firstName(senderName);
    // An empty name gives "Hi there,"; the greeting is followed by a blank line before the body.
    finished = (name.empty() ? std::string("Hi there,") : "Hi " + name + ",") + "\n\n";
  }
  finished += body;
  // The closing goes after a blank line, and no name is added under it.
  if (!closes) finished += "\n\nBest regards,";
  return finished;
}

}  // namespace velmora
