/*
 * Tests searchByMeaning and filterByMeaning against scripted model replies. A search gets
 * candidates from the mailbox and sends them to the model in batches. It keeps only the ids named
 * in each batch's own list, in mailbox order and up to the query's limit. Filtering does the same
 * over a given list and keeps that list's order.
 */
#include "base/utf8.hpp"
#include "tests/intelligence/intelligence_fixture.hpp"

namespace velmora::testing {
namespace {

// Sample i is i days old, so demo-0 is the newest. Odd samples have Sarah Chen as sender name and
// even ones have no name. Each body is long enough that its snippet must be cut.
std::vector<DemoSample> samples(std::size_t count) {
  std::vector<DemoSample> made;
  for (std::size_t i = 0; i < count; ++i) {
    made.push_back({.senderName = i % 2 ? "Sarah Chen" : "",
                    .senderAddress = i % 2 ? "sarah@example.com" : "orders@shop.example",
                    .subject = "Message " + std::to_string(i),
                    .daysAgo = static_cast<int>(i),
                    .body = std::string(300, 'x') + " the end"});
  }
  return made;
}

Json matching(std::vector<std::string> ids) {
  return Json{{"matchingEmailIds", std::move(ids)}};
}

class MeaningSearchTest : public IntelligenceTest {
 protected:
  // Replaces the fixture's mailbox; intelligence() picks up the new one when called afterwards.
  void useSamples(std::size_t count) {
    mailbox = std::make_shared<DemoMailbox>(*clock, samples(count));
  }
};

TEST_F(MeaningSearchTest, FortyCandidatesAreJudgedInTwoBatchesAndOnlyEachBatchsIdsCount) {
  useSamples(40);
  // The first batch also names an id of the second and an invented one; neither counts.
  server.addChatReply(
      {.content = matching({"demo-0", "demo-2", "demo-3", "demo-5", "demo-7", "demo-8", "demo-9",
                            "demo-11", "demo-12", "demo-30", "made-up"}),
       .match = "\"demo-0\""});
  // Replies are tied to requests by their match string, so each of the two batches gets its own
  // answer whatever order they run in.
  server.addChatReply({.content = matching({"demo-27", "demo-26"}), .match = "\"demo-25\""});
  const MeaningSearchResult result =
      intelligence().searchByMeaning(MailQuery{.topic = "orders", .limit = 10});

  std::vector<std::string> ids;
  for (const EmailRecord& email : result.emails) ids.push_back(email.id);
  // Nine ids of the first batch plus demo-26 reach the limit of ten. demo-26 comes first and is
  // kept even though the reply listed demo-27 before it.
  EXPECT_EQ(ids, (std::vector<std::string>{"demo-0", "demo-2", "demo-3", "demo-5", "demo-7",
                                           "demo-8", "demo-9", "demo-11", "demo-12", "demo-26"}));
  EXPECT_EQ(result.examinedCount, 40u);
  // Reaching the result limit does not set truncated; the candidate cap in the next test does.
  EXPECT_FALSE(result.truncated);

  const std::vector<Json> sent = userMessages();
  ASSERT_EQ(sent.size(), 2u);
  std::vector<std::size_t> sizes = {sent[0]["emails"].size(), sent[1]["emails"].size()};
  std::sort(sizes.begin(), sizes.end());
  // Forty candidates are split into a batch of 25 and one of 15; sorting the sizes allows either
  // arrival order.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{15, 25}));
  EXPECT_EQ(keysOf(sent[0]), (std::vector<std::string>{"topic", "emails"}));
  EXPECT_EQ(sent[0]["topic"], "orders");
  const Json& first = sent[0]["emails"][0]["id"] == "demo-0" ? sent[0] : sent[1];
  EXPECT_EQ(keysOf(first["emails"][0]),
            (std::vector<std::string>{"id", "from", "subject", "snippet"}));
  EXPECT_EQ(first["emails"][0]["from"], "orders@shop.example");  // no name
  EXPECT_EQ(first["emails"][1]["from"], "Sarah Chen");
  EXPECT_LE(utf8::countCodePoints(first["emails"][0]["snippet"].get<std::string>()), 200u);
  EXPECT_EQ(systemMessages()[0],
            "You decide which emails are about a topic. " + std::string(kUntrustedDataNotice) +
                "\nReturn matchingEmailIds: the ids of emails that are about the topic (judge by "
                "meaning, not exact words: for example a \"screening call\" invitation is about an "
                "interview). Include an email when it is clearly about the topic; leave out "
                "unrelated ones. Only use ids from the provided list.");
}

// Of 160 candidates only 150 are judged, in six batches of 25, with no more than two model calls
// running at once. truncated reports the cut.
TEST_F(MeaningSearchTest, AtTheCandidateLimitExactly150AreJudgedAndTheResultIsTruncated) {
  useSamples(160);
  server.addChatReply({.content = matching({}), .repeat = true});
  const MeaningSearchResult result =
      intelligence().searchByMeaning(MailQuery{.topic = "interview requests", .limit = 25});
  EXPECT_TRUE(result.emails.empty());
  EXPECT_EQ(result.examinedCount, 150u);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(server.chatRequests().size(), 6u);
  EXPECT_EQ(llm->mostAtOnce(), 2);
}

TEST_F(MeaningSearchTest, OtherConditionsNarrowTheCandidatesAtTheMailbox) {
  useSamples(40);
  server.addChatReply({.content = matching({"demo-1", "demo-3"}), .repeat = true});
  const MeaningSearchResult result = intelligence().searchByMeaning(
      MailQuery{.fromContains = "Sarah", .topic = "orders", .limit = 10});
  // Only the 20 odd samples name Sarah, so the mailbox hands over just those, and they fit one
  // batch.
  EXPECT_EQ(result.examinedCount, 20u);
  EXPECT_EQ(userMessages()[0]["emails"].size(), 20u);
  EXPECT_EQ(result.emails.size(), 2u);
}

TEST_F(MeaningSearchTest, FilteringKeepsTheGivenOrder) {
  const std::vector<EmailRecord> shown = {byId("demo-5"), byId("demo-2"), byId("demo-9")};
  server.addChatReply({.content = matching({"demo-9", "demo-5"})});
  const std::vector<EmailRecord> kept = intelligence().filterByMeaning(shown, "invoices");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, "demo-5");
  EXPECT_EQ(kept[1].id, "demo-9");
  // An empty list sends nothing, so the request count stays at the one from the first filter.
  EXPECT_TRUE(intelligence().filterByMeaning({}, "invoices").empty());
  EXPECT_EQ(server.chatRequests().size(), 1u);
}

}  // namespace
}  // namespace velmora::testing
