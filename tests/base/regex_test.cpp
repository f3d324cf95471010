/*
 * Tests the Regex wrapper. Patterns are case-insensitive unless kCaseSensitive is given. \b, \w
 * and \d are ASCII-only, while property classes and case folding cover accented letters, and
 * lookbehind works. searchAll reports optional groups, replaceAll takes a replacement string or a
 * callback, a subject that is not valid UTF-8 never matches, and a malformed pattern throws
 * std::invalid_argument.
 */
#include "base/regex.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Regex, BehavesLikeJavaScriptPatterns) {
  struct Case {
    const char* pattern;
    std::string subject;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"hello", "Say HELLO", true},                      // case-insensitive by default
      {"\\bcaf\\b", "caf\xC3\xA9", true},                // \b is ASCII: é is not a word char
      {"^\\w+$", "caf\xC3\xA9", false},                  // \w is ASCII
      {"^\\p{L}+$", "caf\xC3\xA9", true},                // property classes work
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},  // accented letters fold case
      {"(?<=re: )project", "Re: Project C", true},       // lookbehind
      {"^\\d+$", "\xD9\xA3", false},                     // \d is ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(Regex(c.pattern).test(c.subject), c.matches) << c.pattern;
  EXPECT_FALSE(Regex("hello", Regex::kCaseSensitive).test("HELLO"));
}

TEST(Regex, ReportsGroupsAndReplacesEveryMatch) {
  const Regex pattern("(\\w+)@(\\w+)?");
  // The second match, "c@", leaves the optional group 2 unmatched. matched(2) tells that apart
  // from an empty capture.
  const std::string subject = "a@b c@";
  const auto matches = pattern.searchAll(subject);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].group(subject, 2), "b");
  EXPECT_FALSE(matches[1].matched(2));
  EXPECT_EQ(Regex("\\s+").replaceAll("a  b\t\nc", " "), "a b c");
  // x* matches the empty string before, between and after the letters, giving three dashes.
  EXPECT_EQ(Regex("x*").replaceAll("ab", "-"), "-a-b-");
  EXPECT_EQ(Regex("(\\d)").replaceAll("a1b2",
                                      [](std::string_view s, const RegexMatch& m) {
                                        return "<" + std::string(m.group(s, 1)) + ">";
                                      }),
            "a<1>b<2>");
}

TEST(Regex, IllFormedSubjectNeverMatchesAndMalformedPatternThrows) {
  // Invalid UTF-8 anywhere in the subject makes the whole test false, even though "a" would match
  // at the start.
  EXPECT_FALSE(Regex("a").test("a\xFF"));
  EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
