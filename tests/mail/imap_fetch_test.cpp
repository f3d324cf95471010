/*
 * Checks the parsers that read IMAP server answers: parseFetch for one FETCH response with its
 * items and body sections, and the COPYUID, SEARCH and STATUS readers. It also covers
 * parseBodyStructure with imapPartRole for MIME parts, and bodyAfterHeaderFields. Many cases feed
 * malformed or hostile replies and expect nullopt or an empty list instead of wrong data.
 */
#include "mail/imap/imap_fetch.hpp"

#include "mail/imap/imap_body_reader.hpp"
#include "mail/imap/imap_body_structure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::ElementsAre;

TEST(ImapFetchTest, ReadsEachItemInAnyOrderWithEveryBodySection) {
  // Items as a server may order them, a structure holding a literal with parentheses in it, and
  // two body sections.
  const std::optional<ImapFetched> fetched = parseFetch(
      "* 3 FETCH (FLAGS (\\Seen \\Flagged) BODY[HEADER.FIELDS (FROM)] {13}\r\nFrom: a@b\r\n\r\n"
      " BODYSTRUCTURE (\"text\" \"plain\" NIL {3}\r\n)x( NIL) INTERNALDATE "
      "\"14-Nov-2023 22:13:20 +0000\" BODY[TEXT]<0> {5}\r\nHello UID 42)");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->uid, 42u);
  EXPECT_THAT(fetched->flags, ElementsAre("\\Seen", "\\Flagged"));
  EXPECT_EQ(fetched->internalDate, parseInternalDate("14-Nov-2023 22:13:20 +0000"));
  // A key that begins an item's name finds it: "BODY[HEADER" reads the HEADER.FIELDS literal and
  // "BODY[TEXT]" reads the one tagged <0>. The ")x(" inside the {3} literal does not end the
  // structure.
  EXPECT_EQ(fetched->section("BODY[HEADER"), "From: a@b\r\n\r\n");
  EXPECT_EQ(fetched->section("BODY[TEXT]"), "Hello");

  // A quoted value loses its backslash escapes, and a section sent as NIL reads as an empty
  // string.
  const std::optional<ImapFetched> small =
      parseFetch("* 4 FETCH (UID 7 BODY[TEXT]<0> \"say \\\"hi\\\"\" BODY[1] NIL)");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->section("BODY[TEXT]"), "say \"hi\"");
  EXPECT_EQ(small->section("BODY[1]"), "");
}

// Each of these gives nullopt: a reply that is not a FETCH, one with no UID, a literal shorter
// than its count, an unclosed quote or list, or a UID that is not a number.
TEST(ImapFetchTest, AMalformedReplyIsNoMessage) {
  for (const char* line : {
           "* 1 EXISTS",
           "* 1 FETCH (FLAGS (\\Seen))",
           "* 1 FETCH (UID 1 BODY[] {50}\r\nshorter than said)",
           "* 1 FETCH (UID 1 BODY[] \"never closed)",
           "* 1 FETCH (UID 1 BODYSTRUCTURE (\"text\" \"plain\"",
           "* 1 FETCH (UID x)",
       }) {
    EXPECT_FALSE(parseFetch(line)) << line;
  }
}

// What a hostile or broken server may answer: nothing it says may loop, grow without bound
// or name a message that was not asked about.
TEST(ImapFetchTest, NumbersAndSetsFromTheServerStayWithinWhatWasAsked) {
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // COPYUID pairs each source UID with its destination UID. 4294967295, the largest 32-bit value,
  // is still accepted, and the second argument is the count of messages asked about, which the
  // pairs must match.
  EXPECT_EQ(parseCopyUid("OK [COPYUID 1 4294967295 1] done", 1), (Pairs{{4294967295u, 1}}));
  EXPECT_EQ(parseCopyUid("OK [COPYUID 1 4294967294:4294967295 1:2] done", 2),
            (Pairs{{4294967294u, 1}, {4294967295u, 2}}));
  std::string many = "OK [COPYUID 1 ";
  // 2000 ranges of 100000 UIDs each would make 200 million pairs against the two asked about, and
  // the result is empty.
  for (int i = 0; i < 2000; ++i) many += (i ? "," : "") + std::string("1:100000");
  EXPECT_TRUE(parseCopyUid(many + " 1:2] done", 2).empty());
  EXPECT_TRUE(parseCopyUid("OK [COPYUID 1 7:9 1:3] done", 2).empty());
  // 4294967303 does not fit in 32 bits, so the whole answer is dropped.
  EXPECT_TRUE(parseCopyUid("OK [COPYUID 1 4294967303 1] done", 1).empty());

  // parseSearch skips numbers beyond 32 bits and keeps the rest in order. parseSearchWithin also
  // drops UIDs outside the asked set.
  EXPECT_THAT(parseSearch({"* SEARCH 4294967303 7 4294967295"}), ElementsAre(7u, 4294967295u));
  EXPECT_THAT(parseSearchWithin({"* SEARCH 99 7"}, {7, 8}), ElementsAre(7u));
  EXPECT_TRUE(parseSearchWithin({"* SEARCH 99"}, {7, 8}).empty());

  EXPECT_EQ(parseStatusMessages("* STATUS Work (MESSAGES 12)"), 12u);
  // The quoted folder name that contains "(MESSAGES 3)" is skipped, so the count comes from the
  // attribute list: 4.
  EXPECT_EQ(parseStatusMessages("* STATUS \"A (MESSAGES 3)\" (MESSAGES 4 UIDNEXT 9)"), 4u);
  for (const char* line : {"* STATUS Work (MESSAGES x)", "* STATUS Work (MESSAGES -1)",
                           "* STATUS Work (MESSAGES 99999999999)", "* OK (MESSAGES 3)"}) {
    EXPECT_EQ(parseStatusMessages(line), std::nullopt) << line;
  }
}

// Leaves get dotted section numbers by position: the inner alternative's parts are 1.1 and 1.2,
// the attached message is leaf 2 without its inner part, and the PDF is 3. Each part gets a
// rebuilt MIME header with its parameters quoted.
TEST(ImapBodyStructureTest, ListsEveryLeafWithItsSectionAndRebuiltHeader) {
  // Nested multiparts, an attached message whose inside is not listed, a disposition with a
  // file name, a name on Content-Type alone and a literal among the values.
  const std::vector<ImapBodyPart> parts = parseBodyStructure(
      "(((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" 12 1 NIL NIL "
      "NIL NIL)(\"text\" \"html\" NIL NIL NIL \"7bit\" 30 2 NIL NIL NIL NIL) \"alternative\") "
      "(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 99 (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL) "
      "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1) 4 NIL (\"attachment\" (\"filename\" "
      "\"fwd.eml\")) NIL NIL)(\"application\" \"pdf\" (\"name\" {5}\r\na.pdf) NIL NIL "
      "\"base64\" 4000 NIL NIL NIL NIL) \"mixed\" (\"boundary\" \"b\"))");
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].section, "1.1");
  EXPECT_EQ(parts[0].mimeHeader,
            "Content-Type: text/plain; charset=\"utf-8\"\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n");
  EXPECT_EQ(parts[1].section, "1.2");
  EXPECT_EQ(parts[2].section, "2");
  EXPECT_THAT(parts[2].mimeHeader, ::testing::HasSubstr("Content-Disposition: attachment; "
                                                        "filename=\"fwd.eml\"\r\n"));
  EXPECT_EQ(parts[3].section, "3");
  EXPECT_EQ(parts[3].size, 4000u);
  // With no disposition, the file name comes from the name parameter of Content-Type, here read
  // from a {5} literal.
  EXPECT_EQ(imapPartRole(parts[3].mimeHeader).fileName, "a.pdf");

  // A single part is part 1; a subtype the message left out stays out, and reads as plain.
  const std::vector<ImapBodyPart> single =
      parseBodyStructure("(\"text\" \"\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 18 1)");
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].section, "1");
  EXPECT_EQ(imapPartRole(single[0].mimeHeader).kind, ImapTextKind::plain);

  // Empty text, an unclosed list, trailing text, a bare atom and nesting 200 levels deep all give
  // no parts.
  for (const std::string& bad :
       std::vector<std::string>{"", "(", "(\"text\" \"plain\"", "() extra)", "x",
                                std::string(200, '(') + std::string(200, ')')}) {
    EXPECT_TRUE(parseBodyStructure(bad).empty()) << bad;
  }
}

// The 27-byte literal holds a quote and a CR LF followed by a header line. In the rebuilt header
// the quote is escaped and the line break is gone, so all of it stays inside one quoted value.
TEST(ImapBodyStructureTest, ValuesCannotAddHeaderLines) {
  const std::vector<ImapBodyPart> parts = parseBodyStructure(
      "(\"text\" \"plain\" (\"name\" {27}\r\nx\"\r\nContent-Type: text/html) NIL NIL \"7bit\" 1 "
      "1)");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].mimeHeader,
            "Content-Type: text/plain; name=\"x\\\"Content-Type: text/html\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n");
}

// Lines up to the first one that is neither a field nor a folded continuation count as header. A
// blank line ends the header and leaves an empty body, and text with no field at all is all body.
TEST(ImapBodyReaderTest, TheBodyOfABrokenHeaderBlockStartsAtItsFirstLineThatIsNoField) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello, no header.\r\nSecond.\r\n", "Hello, no header.\r\nSecond.\r\n"},
      {"From: a@b\r\nSubject: x\r\n  folded\r\nBody here\r\n", "Body here\r\n"},
      {"From: a@b\r\nSubject: x\r\n\r\n", ""},
      {"", ""},
  };
  for (const auto& [block, body] : cases) EXPECT_EQ(bodyAfterHeaderFields(block), body) << block;
}

}  // namespace
}  // namespace velmora
