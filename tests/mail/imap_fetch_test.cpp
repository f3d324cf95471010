#include "mail/imap_fetch.hpp"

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
  EXPECT_EQ(fetched->section("BODY[HEADER"), "From: a@b\r\n\r\n");
  EXPECT_EQ(fetched->section("BODY[TEXT]"), "Hello");

  const std::optional<ImapFetched> small =
      parseFetch("* 4 FETCH (UID 7 BODY[TEXT]<0> \"say \\\"hi\\\"\" BODY[1] NIL)");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->section("BODY[TEXT]"), "say \"hi\"");
  EXPECT_EQ(small->section("BODY[1]"), "");
}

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

}  // namespace
}  // namespace velmora
