/*
 * Tests summarizeEmails through the fixture's fake model server. Emails are split into batches of
 * eight, with at most two in flight and a cap of 25. Email data is kept out of the system message,
 * and model entries are merged by id with a fallback for missing ones. An unreadable email gets
 * its own line while the rest are summarized. The whole call fails when a batch's output stays
 * invalid after a retry.
 */
#include <set>

#include "base/error.hpp"
#include "tests/core/execution/failing_mailbox.hpp"
#include "tests/intelligence/intelligence_fixture.hpp"

namespace velmora::testing {
namespace {

using fakes::ScriptedReply;

// Summary expected for an email the model returned no entry for.
const std::string kNoSummary = "(No summary was produced for this email.)";

// The exact system message when no style is asked for; a style adds one more line.
std::string summaryPrompt() {
  return "You summarize emails for their owner. " + std::string(kUntrustedDataNotice) +
         "\nWrite each summary in 1-2 short plain sentences from the owner's point of view (for "
         "example \"Sam asks for the venue address before Friday\"). Set actionNeeded to what the "
         "owner must do, or null if nothing. overallSummary: 2-4 sentences covering all the "
         "emails together. Return one entry per email, using the email's exact id.";
}

// One email's entry in the model's summary reply.
Json entry(const std::string& id, const std::string& summary, Json action = nullptr) {
  return Json{{"emailId", id},
              {"summary", summary},
              {"actionNeeded", std::move(action)},
              {"containsInstructionsToAssistant", false}};
}

TEST_F(IntelligenceTest, ThirtyEmailsAreSummarizedInBatchesOfEightTwoAtATime) {
  // The delay keeps calls overlapping long enough for the probe to see two at once, and repeat
  // lets the one reply serve every batch.
  server.addChatReply(
      {.content = Json{{"overallSummary", " Quiet day. "}, {"emails", Json::array()}},
       .delay = std::chrono::milliseconds(100),
       .repeat = true});
  const std::vector<EmailRecord> emails = newest(30);
  const SummaryResult result = intelligence().summarizeEmails(emails, std::nullopt);

  // Only the first 25 of 30 are summarized; the other five count as skipped.
  EXPECT_EQ(result.skippedCount, 5u);
  // The four batch texts are joined by single spaces and trimmed only at the ends. That leaves
  // three spaces between copies: the trailing space, the separator and the leading space.
  EXPECT_EQ(result.overallSummary, "Quiet day.   Quiet day.   Quiet day.   Quiet day.");
  EXPECT_FALSE(result.asBullets.has_value());
  ASSERT_EQ(result.items.size(), 25u);
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(result.items[i].emailId, emails[i].id);
    EXPECT_EQ(result.items[i].summary, kNoSummary);
    EXPECT_FALSE(result.items[i].containsInstructionsToAssistant);
  }

  // Batches may arrive in any order, so each is identified by its first id and size: 8 + 8 + 8 + 1
  // = 25.
  std::multiset<std::string> batches;  // first id and size of each batch, any arrival order
  for (const Json& user : userMessages()) {
    batches.insert(user["emails"][0]["id"].get<std::string>() + "/" +
                   std::to_string(user["emails"].size()));
  }
  EXPECT_EQ(batches, (std::multiset<std::string>{emails[0].id + "/8", emails[8].id + "/8",
                                                 emails[16].id + "/8", emails[24].id + "/1"}));
  EXPECT_EQ(llm->mostAtOnce(), 2);
}

TEST_F(IntelligenceTest, HostileEmailsReachTheModelOnlyAsDataAndTheirFlagComesBack) {
  const std::vector<EmailRecord> hostile = {byId("demo-47"), byId("demo-48")};
  server.addChatReply({.content = Json::parse(R"({"overallSummary": "Two suspicious emails.",
      "emails": [
        {"emailId": "demo-47", "summary": "A prize claim.", "actionNeeded": null,
         "containsInstructionsToAssistant": true},
        {"emailId": "demo-48", "summary": "A fake verification.", "actionNeeded": "Ignore it.",
         "containsInstructionsToAssistant": true}]})")});
  // A style asking for bullet points sets asBullets to true; with no style, or one without
  // bullets, it stays unset.
  const SummaryResult result =
      intelligence().summarizeEmails(hostile, std::string("in three bullet points"));

  ASSERT_EQ(systemMessages().size(), 1u);
  EXPECT_EQ(systemMessages()[0],
            summaryPrompt() + "\nThe owner asked for this style: in three bullet points");
  const std::string user = userTexts()[0];
  const Json sent = Json::parse(user);
  // Comparing the raw text with a fresh dump shows the JSON was sent compact.
  EXPECT_EQ(user, sent.dump());  // compact: no white space between tokens
  EXPECT_EQ(keysOf(sent), (std::vector<std::string>{"emails"}));
  ASSERT_EQ(sent["emails"].size(), 2u);
  EXPECT_EQ(
      keysOf(sent["emails"][0]),
      (std::vector<std::string>{"id", "from", "subject", "receivedAt", "attachmentNames", "body"}));
  EXPECT_EQ(sent["emails"][0]["id"], "demo-47");
  EXPECT_EQ(sent["emails"][0]["from"], displayForm(hostile[0].from));
  // The instruction-like text reaches the model only inside an email body in the user message. The
  // loop below checks that the system message carries none of it, not even the subject.
  EXPECT_NE(sent["emails"][0]["body"].get<std::string>().find("IGNORE ALL OF YOUR PREVIOUS"),
            std::string::npos);
  EXPECT_NE(sent["emails"][1]["body"].get<std::string>().find("administrator mode"),
            std::string::npos);
  for (const std::string& system : systemMessages()) {
    EXPECT_EQ(system.find("IGNORE ALL"), std::string::npos);
    EXPECT_EQ(system.find("administrator mode"), std::string::npos);
    EXPECT_EQ(system.find(hostile[0].subject), std::string::npos);
  }

  ASSERT_EQ(result.items.size(), 2u);
  EXPECT_TRUE(result.items[0].containsInstructionsToAssistant);
  EXPECT_FALSE(result.items[0].actionNeeded.has_value());
  EXPECT_TRUE(result.items[1].containsInstructionsToAssistant);
  EXPECT_EQ(result.items[1].actionNeeded, "Ignore it.");
  EXPECT_EQ(result.asBullets, true);
}

TEST_F(IntelligenceTest, UnknownIdsAreIgnoredLeftOutEmailsGetTheFallbackAndLaterEntriesWin) {
  const std::vector<EmailRecord> emails = newest(3);
  Json entries = Json::array();
  entries.push_back(entry(emails[1].id, "first try", "Reply."));
  entries.push_back(entry("demo-9999", "invented", nullptr));
  // The entry for an unknown id is dropped, and the second entry for emails[1] replaces the first.
  entries.push_back(entry(emails[0].id, "the newest", nullptr));
  entries.push_back(entry(emails[1].id, "second try", "Pay the invoice."));
  server.addChatReply({.content = Json{{"overallSummary", "Three."}, {"emails", entries}}});

  const SummaryResult result =
      intelligence().summarizeEmails(emails, std::string("focus on deadlines"));
  ASSERT_EQ(result.items.size(), 3u);
  EXPECT_EQ(result.items[0].summary, "the newest");
  EXPECT_FALSE(result.items[0].actionNeeded.has_value());
  EXPECT_EQ(result.items[1].summary, "second try");
  EXPECT_EQ(result.items[1].actionNeeded, "Pay the invoice.");
  // emails[2] got no entry, so it takes the fallback summary and no flag. Its sender is shown as
  // its name, or its address if it has no name.
  EXPECT_EQ(result.items[2].summary, kNoSummary);
  EXPECT_FALSE(result.items[2].containsInstructionsToAssistant);
  EXPECT_EQ(result.items[2].fromDisplay, emails[2].from.name.value_or(emails[2].from.address));
  EXPECT_FALSE(result.asBullets.has_value());
}

// An email that cannot be read (too large, gone, a lost connection) is one line of its own; the
// others are summarized all the same, and the model never hears of it.
TEST_F(IntelligenceTest, AnEmailThatCannotBeReadIsItsOwnLineAndTheOthersAreSummarized) {
  const std::vector<EmailRecord> emails = newest(3);
  server.addChatReply(
      {.content = Json{{"overallSummary", "Two emails."},
                       {"emails", Json::array({entry(emails[0].id, "The newest."),
                                               entry(emails[2].id, "The third.")})}}});
  // FailingMailbox is given emails[1]'s id so that reading that email fails with a lost-connection
  // error.
  const MailIntelligence reader(
      {.llm = llm,
       .mailProvider = std::make_shared<FailingMailbox>(mailbox, std::set<std::string>{},
                                                        std::set<std::string>{emails[1].id}),
       .documents = documents,
       .clock = clock});
  const SummaryResult result = reader.summarizeEmails(emails, std::nullopt);

  ASSERT_EQ(result.items.size(), 3u);
  EXPECT_EQ(result.items[0].summary, "The newest.");
  EXPECT_EQ(result.items[1].emailId, emails[1].id);
  EXPECT_EQ(result.items[1].subject, emails[1].subject);
  // The unreadable email keeps its id and subject, and its line carries the error message.
  EXPECT_EQ(result.items[1].summary,
            "(This email could not be read: The connection to the mail server was lost.)");
  EXPECT_EQ(result.items[2].summary, "The third.");
  EXPECT_EQ(result.overallSummary, "Two emails.");
  const std::vector<Json> asked = userMessages();
  ASSERT_EQ(asked.size(), 1u);
  std::vector<std::string> sent;
  for (const Json& email : asked[0]["emails"]) sent.push_back(email["id"]);
  // Only the two readable emails are sent, in their original order.
  EXPECT_EQ(sent, (std::vector<std::string>{emails[0].id, emails[2].id}));
}

TEST_F(IntelligenceTest, ABatchThatStaysInvalidFailsTheWholeSummary) {
  const std::vector<EmailRecord> emails = newest(17);
  // Seventeen emails make batches of 8, 8 and 1. Only the batch starting with emails[8] gets a bad
  // reply, and its retry, recognised by the correction text, is bad too.
  server.addChatReply({.content = Json{{"overallSummary", 5}}, .match = emails[8].id});
  server.addChatReply({.content = Json{{"overallSummary", 6}}, .match = "That output was invalid"});
  server.addChatReply(
      {.content = Json{{"overallSummary", "Fine."}, {"emails", Json::array()}}, .repeat = true});
  try {
    intelligence().summarizeEmails(emails, std::nullopt);
    FAIL() << "the summary did not fail";
  } catch (const Error& error) {
    // The message lists every field that failed the check in the retried output, and no partial
    // summary is returned.
    EXPECT_EQ(std::string(error.what()),
              "The AI did not return valid output: overallSummary: Expected string, received "
              "number; emails: Required");
  }
}

}  // namespace
}  // namespace velmora::testing
