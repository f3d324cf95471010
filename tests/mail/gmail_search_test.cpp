/*
 * Checks that toGmailSearch turns each MailQuery condition into one Gmail search term in a fixed
 * order, and that the header address parsers split and trim address lists. Every query case is
 * built through with(), so each one carries a limit that adds nothing to the search text.
 */
#include <gtest/gtest.h>

#include "mail/gmail/gmail_addresses.hpp"
#include "mail/gmail/gmail_search.hpp"

namespace velmora {
namespace {

struct SearchCase {
  const char* name;
  MailQuery query;
  const char* expected;
};

// Sets the limit to 10 before fill runs, so a fill that touches nothing gives the limit-only
// query, whose expected search text is empty.
MailQuery with(void (*fill)(MailQuery&)) {
  MailQuery query;
  query.limit = 10;
  fill(query);
  return query;
}

TEST(GmailSearchTest, TranslatesEachConditionInItsPlace) {
  const SearchCase cases[] = {
      {"only a limit", with([](MailQuery&) {}), ""},
      {"first and last name", with([](MailQuery& q) { q.fromContains = "John Smith"; }),
       "from:\"John Smith\""},
      {"quote in a subject", with([](MailQuery& q) { q.subjectContains = "say \"hi\""; }),
       "subject:\"say hi\""},
      {"parenthesis", with([](MailQuery& q) { q.toContains = "a(b)"; }), "to:\"a(b)\""},
      {"two-word label", with([](MailQuery& q) { q.label = " Project   X "; }), "label:Project-X"},
      {"read only", with([](MailQuery& q) { q.isUnread = false; }), "is:read"},
      {"no attachment condition", with([](MailQuery& q) { q.hasAttachment = false; }), ""},
      {"senders", with([](MailQuery& q) {
         q.fromAnyOf = {{"a@x.com", "b@y.com"}};
       }),
       "from:(a@x.com OR b@y.com)"},
      {"dates as seconds, a bad one left out", with([](MailQuery& q) {
         // The fraction of a second is dropped: 2026-12-01T00:00:00Z is 1796083200 seconds.
         // "yesterday" does not parse, so no before: term appears.
         q.receivedAfter = "2026-12-01T00:00:00.999Z";
         q.receivedBefore = "yesterday";
       }),
       "after:1796083200"},
      {"all in order", with([](MailQuery& q) {
         // Fields are set in the reverse of the output order, and text and topic lose their outer
         // spaces, so the order comes from the translator and not from the assignments.
         q.topic = " invoices ";
         q.text = " budget ";
         q.isUnread = true;
         q.hasAttachment = true;
         q.label = "Work";
         q.subjectContains = "Q4";
         q.toContains = "me";
         q.fromContains = "ada";
       }),
       "from:ada to:me subject:Q4 label:Work has:attachment is:unread budget invoices"},
  };
  for (const SearchCase& c : cases) EXPECT_EQ(toGmailSearch(c.query), c.expected) << c.name;
}

TEST(GmailAddressTest, SplitsListsOnlyAtCommasBetweenAddresses) {
  // The comma inside the quoted name does not split the list, the spaces around entries go, and
  // the empty entries of ",, " are skipped.
  const auto list = parseHeaderAddressList(
      R"("Chen, Li" <li.chen@example.org>, bob@example.com , <ann@x.io>,, )");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (EmailAddress{"Chen, Li", "li.chen@example.org"}));
  EXPECT_EQ(list[1], (EmailAddress{std::nullopt, "bob@example.com"}));
  EXPECT_EQ(list[2], (EmailAddress{std::nullopt, "ann@x.io"}));
  EXPECT_TRUE(parseHeaderAddressList("   ").empty());
  EXPECT_EQ(parseHeaderAddress(" \"Ada Park\"  < ada@example.com > "),
            (EmailAddress{"Ada Park", "ada@example.com"}));
}

}  // namespace
}  // namespace velmora
