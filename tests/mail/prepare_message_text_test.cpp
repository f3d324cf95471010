/*
 * Checks each step of turning a mail body into short text: cutting quoted history, cutting
 * signatures and tidying white space. It then checks the whole prepareMessageText run, its
 * character cap and how it treats broken UTF-8. Each table pairs an input body with the exact text
 * that must remain.
 */
#include "mail/message/prepare_message_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "mail/message/quoted_text.hpp"
#include "mail/message/signature.hpp"
#include "mail/message/tidy_whitespace.hpp"

namespace velmora {
namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

// Suffix added when text is cut; it starts with a space, so the cut text itself ends without one.
const std::string kShortened = " [\u2026text shortened]";

// A quote header or separator is cut only when the writer's own text precedes it. An underscore
// divider counts only when a "From:" line follows.
TEST(PrepareMessageText, CutsQuotedHistoryAfterTheWritersOwnText) {
  const Cases cases = {
      {"Thanks!\n\nOn Tue, 3 Mar 2026 at 09:14, John <j@example.com> wrote:\n> old\nold too",
       "Thanks!\n"},
      {"Fine.\n-----Original Message-----\nFrom: x", "Fine."},
      {"Fine.\n  -- original message --  \nold", "Fine."},
      {"Fine.\n__________\n\nFrom: Jane Doe\nold", "Fine."},
      {"Part one.\n__________\nPart two.", "Part one.\n__________\nPart two."},  // a divider
      {"Bounced:\n    From: me@example.org\n    Reason: quota",
       "Bounced:\n    From: me@example.org\n    Reason: quota"},  // indented: part of the text
      {"Fine.\n_________ nine\nkept", "Fine.\n_________ nine\nkept"},
      {"Fine.\nFrom: Jane Doe\nold", "Fine."},
      {"From: Jane Doe\nHello there", "From: Jane Doe\nHello there"},  // nothing of ours yet
      {"\n  \nOn Monday, someone wrote:\nText", "\n  \nOn Monday, someone wrote:\nText"},
      {"Hi\n> quoted\n   > indented quote\nBye", "Hi\nBye"},
      {"Yes.\nOn it wrote:\nmore", "Yes.\nOn it wrote:\nmore"},  // fewer than 5 characters
      {"Yes.\nOn Monday John wrote: this\nmore", "Yes.\nOn Monday John wrote: this\nmore"},
  };
  // The body is printed with any mismatch so the failing case can be told apart.
  for (const auto& [body, kept] : cases) EXPECT_EQ(stripQuotedText(body), kept) << body;
}

TEST(PrepareMessageText, CutsSignatures) {
  // Only a line that is exactly "--" or "-- " starts a signature, and not when it is the first
  // line. "Sent from my" lines are dropped only for the phone names shown here.
  const Cases cases = {
      {"Body\n--\nSig", "Body"},
      {"Body\n-- \nSig", "Body"},
      {"-- \nDee, call me about the lease", "-- \nDee, call me about the lease"},  // all there is
      {"Body\n-- not a signature\nmore", "Body\n-- not a signature\nmore"},
      {"Body\n --\nmore", "Body\n --\nmore"},  // not trimmed
      {"Body\nSent from my iPhone\nmore", "Body\nmore"},
      {"Body\n  sent from my Android phone  ", "Body"},
      {"Body\nSent from my laptop", "Body\nSent from my laptop"},
  };
  for (const auto& [body, kept] : cases) EXPECT_EQ(stripSignature(body), kept) << body;
}

TEST(PrepareMessageText, TidiesWhiteSpace) {
  // A single space after the last line feed survives because it is neither before a feed nor part
  // of a run.
  const Cases cases = {
      {"a \t\nb", "a\nb"},         {"a\n\n\n\nb", "a\n\nb"},
      {"a \n \n \n b", "a\n\n b"},  // one space after the last line feed stays
      {"a  \t b\tc", "a b\tc"},    {"  \n a \n  ", "a"},
  };
  for (const auto& [body, tidy] : cases) EXPECT_EQ(tidyWhitespace(body), tidy) << body;
}

TEST(PrepareMessageText, RunsTheStepsInOrder) {
  // The four feeds become two, the double space becomes one, and the "--" line removes the
  // signature and the quoted history after it; the trailing blanks are trimmed.
  EXPECT_EQ(prepareMessageText("Hi Sam,\n\n\n\nSee you  at 3.   \n\n--\nAlex\n\nOn Mon, Sam "
                               "wrote:\n> hi"),
            "Hi Sam,\n\nSee you at 3.");
}

// With no cap given, 3000 characters pass untouched and a 3001st forces a cut.
TEST(PrepareMessageText, CapsTheLengthInCharacters) {
  const std::string exact(3000, 'a');
  EXPECT_EQ(prepareMessageText(exact), exact);
  EXPECT_EQ(prepareMessageText(exact + "b"), exact + kShortened);
  // The cut falls just after the space at position 3000, and that space is not kept before the
  // suffix.
  EXPECT_EQ(prepareMessageText(std::string(2999, 'a') + " b"), std::string(2999, 'a') + kShortened);

  std::string accented;
  for (int i = 0; i < 3001; ++i) accented += "\xC3\xA9";  // é, two bytes each
  // The cap counts characters, not bytes: 3000 two-byte characters are 6000 bytes.
  EXPECT_EQ(prepareMessageText(accented), accented.substr(0, 6000) + kShortened);
  // With a cap of 5, "héllo" is five characters but six bytes, and all of it is kept.
  EXPECT_EQ(prepareMessageText("h\xC3\xA9llo w\xC3\xB6rld", 5), "h\xC3\xA9llo" + kShortened);
}

TEST(PrepareMessageText, NeverSplitsACharacter) {
  // Lead bytes of one, two, three and four byte lengths, nine characters in all, so caps 0 to 12
  // try every cut point and some caps past the end.
  const std::string mixed =
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 b\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  for (std::size_t cap = 0; cap <= 12; ++cap) {
    const std::string prepared = prepareMessageText(mixed, cap);
    EXPECT_TRUE(utf8::isValid(prepared)) << cap;
    std::string_view head = prepared;
    if (head.ends_with(kShortened)) head.remove_suffix(kShortened.size());
    // What stays before the suffix must be an unchanged prefix of the input.
    EXPECT_TRUE(mixed.starts_with(head)) << cap;
  }
}

TEST(PrepareMessageText, ReplacesIllFormedBytes) {
  // A lead byte with no continuation at the end becomes one U+FFFD.
  EXPECT_EQ(prepareMessageText("ok\xC3"), "ok\uFFFD");
  // After the bytes are replaced, the first line starts with replacement characters and is kept,
  // while the second line starts with '>' and is cut as a quote.
  EXPECT_EQ(prepareMessageText("\xFF\xFE > not a quote\n> quote"), "\uFFFD\uFFFD > not a quote");
}

}  // namespace
}  // namespace velmora
