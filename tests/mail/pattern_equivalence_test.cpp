// The markup scanners and the white-space tidier are hand-written so they stay linear; these
// tests hold them to the plain global regex replaces they stand for, on generated inputs.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "base/regex.hpp"
#include "base/utf8.hpp"
#include "mail/message/html_entities.hpp"
#include "mail/message/html_to_text.hpp"
#include "mail/message/prepare_message_text.hpp"
#include "mail/message/tidy_whitespace.hpp"

namespace velmora {
namespace {

// Builds slow reference versions of HTML-to-text and white-space tidying from chained global regex
// replaces. Thousands of random token strings from fixed seeds are fed to both these references
// and the real functions, and their outputs must be identical. referenceEntities decodes decimal,
// then hexadecimal, then named character references. referenceHtmlToText strips markup around that
// decoding, and referenceTidy applies the three white-space passes and trims. A last test feeds
// raw random bytes and checks only that valid UTF-8 comes out.
std::string referenceEntities(std::string_view text) {
  static const Regex kDecimal(R"(&#(\d+);)");
  static const Regex kHex(R"(&#[xX]([0-9a-fA-F]+);)");
  static const Regex kNamed(R"(&([a-z]+);)");
  // Builds one replacer per base, so decimal and hexadecimal references share the digit loop;
  // group 1 holds only the digits.
  const auto numeric = [](int base) {
    return [base](std::string_view subject, const RegexMatch& match) {
      char32_t value = 0;
      for (const char c : match.group(subject, 1)) {
        // OR-ing 0x20 lowercases an ASCII letter, so 'A' and 'a' both give 10; for "&#x4A;" the
        // value runs 4, then 4*16+10 = 74.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        // Clamping at 0x110000, one past the largest Unicode code point, keeps a long digit run
        // from overflowing char32_t.
        value = std::min<char32_t>(value * base + digit, 0x110000);
      }
      return utf8::encode(value);
    };
  };
  std::string out = kDecimal.replaceAll(text, numeric(10));
  // Each pass runs on the previous pass's output, so an ampersand produced by the decimal pass can
  // begin a reference that the hexadecimal or named pass then decodes; the real decoder must match
  // this.
  out = kHex.replaceAll(out, numeric(16));
  return kNamed.replaceAll(out, [](std::string_view subject, const RegexMatch& match) {
    std::string name(match.group(subject, 1));
    // The name is lowercased before it is compared with the table.
    for (char& c : name) c = static_cast<char>(c | 0x20);
    for (const auto& [known, character] : namedCharacterReferences()) {
      if (name == known) return std::string(character);
    }
    // An unknown name is returned unchanged, with its ampersand and semicolon.
    return std::string(match.group(subject));
  });
}

std::string referenceHtmlToText(std::string_view html) {
  // The backreference makes a block end only at a closing tag of the same name, and the lazy body
  // stops at the first such tag. The \b keeps "header" from counting as "head".
  static const Regex kHidden(R"(<(script|style|head)\b[^>]*>[\s\S]*?<\/\1\s*>)");
  static const Regex kComment(R"(<!--[\s\S]*?-->)");
  static const Regex kLineBreak(R"(<br\s*\/?\s*>)");
  static const Regex kBlockEnd(R"(<\/(p|div|tr|h[1-6]|blockquote|table)\s*>)");
  // \b keeps "<link" from being read as a list item.
  static const Regex kListItem(R"(<li\b[^>]*>)");
  static const Regex kCellEnd(R"(<\/t[dh]\s*>)");
  static const Regex kTag(R"(<[^>]+>)");
  static const Regex kLineEnd("\r\n|\r");
  // Hidden blocks and comments go first so their inner tags and text never reach the later passes.
  std::string text = kHidden.replaceAll(html, "");
  text = kComment.replaceAll(text, "");
  text = kLineBreak.replaceAll(text, "\n");
  text = kBlockEnd.replaceAll(text, "\n");
  text = kListItem.replaceAll(text, "\n- ");
  text = kCellEnd.replaceAll(text, "\t");
  // Only tags that no earlier pass rewrote are left to strip here.
  text = kTag.replaceAll(text, "");
  // Entities are decoded after tags are stripped, so a decoded '<' can never open a tag. Line ends
  // are normalized last, so a carriage return produced by "&#13;" also becomes a line feed.
  return kLineEnd.replaceAll(referenceEntities(text), "\n");
}

// Example: "a \n \n \n b" becomes "a\n\n\n b" after blanks before feeds go, then "a\n\n b" after
// the feed run collapses, and the trim leaves it unchanged.
std::string referenceTidy(std::string_view text) {
  static const Regex kBlanksBeforeFeed("[ \\t]+\\n");
  static const Regex kManyFeeds("\\n{3,}");
  // A single tab is not a run, so it stays; only two or more blanks become one space.
  static const Regex kBlankRun("[ \\t]{2,}");
  std::string out = kBlanksBeforeFeed.replaceAll(text, "\n");
  out = kManyFeeds.replaceAll(out, "\n\n");
  out = kBlankRun.replaceAll(out, " ");
  const std::size_t begin = out.find_first_not_of(" \t\n");
  if (begin == std::string::npos) return "";
  // begin was found, so find_last_not_of cannot return npos here.
  return out.substr(begin, out.find_last_not_of(" \t\n") - begin + 1);
}

template <std::size_t N>
std::string randomText(std::mt19937& random, const std::array<std::string_view, N>& tokens,
                       std::size_t maxTokens) {
  // The length is drawn from 0 to maxTokens inclusive, so empty input is tested too.
  std::uniform_int_distribution<std::size_t> length(0, maxTokens), token(0, N - 1);
  std::string text;
  for (std::size_t i = length(random); i > 0; --i) text += tokens[token(random)];
  return text;
}

TEST(PatternEquivalence, HtmlToTextDoesWhatItsPatternsSay) {
  // The tokens mix cases, near-miss tag names, bare brackets and half-formed references so the
  // scanners meet inputs that almost match each pattern.
  static constexpr std::array<std::string_view, 52> kTokens{
      "<",        ">",          "</",          "/",        " ",      "\t",      "\n",     "\r",
      "x",        "=",          "script",      "SCRIPT",   "style",  "head",    "header", "li",
      "LI",       "link",       "br",          "Br",       "p",      "pre",     "div",    "h3",
      "h7",       "table",      "td",          "th",       "tr",     "<!--",    "-->",    "-",
      "!",        "&",          "#",           "amp",      "Quot",   "x4A",     "65",     ";",
      "<script>", "</script >", "<style a=1>", "</STYLE>", "<head>", "</head>", "<li a>", "<br />",
      "</p>",     "</td>",      "&#x2014;",    "&rsquo;"};
  // A fixed seed makes every run see the same inputs, and the failing input is printed with the
  // assertion.
  std::mt19937 random(7);
  for (int i = 0; i < 20'000; ++i) {
    const std::string html = randomText(random, kTokens, 24);
    ASSERT_EQ(htmlToText(html), referenceHtmlToText(html)) << html;
  }
}

TEST(PatternEquivalence, TidyWhitespaceDoesWhatItsPatternsSay) {
  // Only blanks, tabs, feeds and one letter are used, so runs of each white-space kind occur often
  // in sixteen tokens.
  static constexpr std::array<std::string_view, 4> kTokens{" ", "\t", "\n", "a"};
  std::mt19937 random(11);
  for (int i = 0; i < 20'000; ++i) {
    const std::string text = randomText(random, kTokens, 16);
    ASSERT_EQ(tidyWhitespace(text), referenceTidy(text)) << text;
  }
}

TEST(PatternEquivalence, AnyBytesComeOutAsValidText) {
  std::mt19937 random(13);
  // Bytes span the whole range, so stray continuation bytes, truncated sequences and invalid lead
  // bytes all occur.
  std::uniform_int_distribution<int> byte(0, 255), length(0, 300);
  for (int i = 0; i < 5'000; ++i) {
    std::string bytes;
    for (int n = length(random); n > 0; --n) bytes += static_cast<char>(byte(random));
    ASSERT_TRUE(utf8::isValid(htmlToText(bytes)));
    // The cap of 50 also makes cutting happen on many inputs, so truncation is checked against
    // ill-formed text as well.
    ASSERT_TRUE(utf8::isValid(prepareMessageText(bytes, 50)));
  }
}

}  // namespace
}  // namespace velmora
