/*
 * Exercises GmailProvider end to end against the fake Google server: how list and read requests
 * are paged and bounded in concurrency, how queries become search text, how bodies and drafts are
 * built, how labels are looked up and counted, how batched label changes fail, how trash and
 * restore behave under injected faults, and how access tokens are shared, reused and refreshed.
 * Each TEST_F gets a fresh fixture, so mailbox, recorded requests and refresh counts start empty.
 * Tests fill the fake, call the provider, then check both the returned values and the requests the
 * fake recorded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "mail/message/base64.hpp"
#include "tests/mail/gmail_fixture.hpp"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// GmailFixture is inherited protected so test bodies reach server, provider and makeProvider
// directly; a new one is constructed for every test.
class GmailProviderTest : public ::testing::Test, protected testing::GmailFixture {};

// A clock the test moves on.
class MovableClock final : public time::Clock {
 public:
  // Time starts at the default Instant and moves only through advance, so token expiry in a test
  // depends solely on its advance calls; the atomic lets provider threads read now() while the
  // test thread writes.
  time::Instant now() const override { return now_.load(); }
  void advance(std::chrono::milliseconds by) { now_ = now_.load() + by; }

 private:
  std::atomic<time::Instant> now_{time::Instant{}};
};

// Every other query field keeps its default, so the limit is the only filter; the first test
// checks this sends no search text.
MailQuery limited(std::int64_t limit) {
  MailQuery query;
  query.limit = limit;
  return query;
}

std::vector<std::string> maxResultsOf(const std::vector<fakes::FakeRequest>& requests) {
  std::vector<std::string> values;
  // A request without maxResults contributes an empty string, so the result has one entry per
  // request in the same order.
  for (const auto& request : requests) values.push_back(request.param("maxResults").value_or(""));
  return values;
}

// The MIME text of a saved draft, its body decoded.
std::string draftBody(const std::string& raw) {
  // Headers end at the first blank line, CRLF CRLF; adding 4 skips that separator to reach the
  // body.
  std::string encoded = raw.substr(raw.find("\r\n\r\n") + 4);
  // The base64 body is wrapped into lines, so the line breaks are removed before decoding.
  std::erase(encoded, '\r');
  std::erase(encoded, '\n');
  // A body that does not decode yields a marker string, so the comparison fails visibly instead of
  // throwing.
  return base64::decodeUrl(encoded).value_or("<not base64>");
}

TEST_F(GmailProviderTest, ListsTwelveHundredIdsInThreePagesAndReadsThemInOrder) {
  server.fillMailbox(1300);
  // A limit of 1200 is listed in pages of at most 500: 500, 500, then 1200 - 1000 = 200, followed
  // by one read per id.
  const std::vector<EmailRecord> records = provider->searchEmails(limited(1200));

  // The path filter matches both list calls and per-message reads, hence 1200 reads plus 3 list
  // pages.
  EXPECT_EQ(server.requestsTo("/messages").size(), 1200u + 3u);
  // Reads also fall under this prefix, so only paths ending in /messages, the list calls, are
  // kept.
  const auto lists = server.requestsTo("/users/me/messages");
  std::vector<fakes::FakeRequest> listRequests;
  for (const auto& request : lists) {
    if (request.path.ends_with("/messages")) listRequests.push_back(request);
  }
  EXPECT_THAT(maxResultsOf(listRequests), ElementsAre("500", "500", "200"));
  EXPECT_FALSE(listRequests[0].param("q"));  // only a limit: no search text at all
  // The second page carries the page token the fake returned for the first page.
  EXPECT_EQ(listRequests[1].param("pageToken"), "500");
  ASSERT_EQ(records.size(), 1200u);
  EXPECT_EQ(records.front().id, "m1");
  EXPECT_EQ(records.back().id, "m1200");
  // The reads run in parallel, but never more than kConcurrency requests are open at once.
  EXPECT_LE(server.mostRequestsAtOnce(), GmailProvider::kConcurrency);

  // A quoted display name containing a comma is split from the address, not at the comma.
  EXPECT_EQ(records[1].from, (EmailAddress{"Chen, Li", "li.chen@example.org"}));
  EXPECT_FALSE(records[1].isUnread);
  const EmailRecord& third = records[2];  // m3, unread
  EXPECT_TRUE(third.isUnread);
  EXPECT_THAT(third.labels, ElementsAre("INBOX", "UNREAD"));
  // receivedAt is the message date rendered as an ISO-8601 UTC string with milliseconds.
  EXPECT_EQ(third.receivedAt, "2026-12-14T23:57:00.000Z");
}

TEST_F(GmailProviderTest, CountsAtMostTenThousandWithTwentyListRequests) {
  server.fillMailbox(25000);
  // Counting stops at 10000 even though 25000 exist: 10000 / 500 = 20 full list pages.
  EXPECT_EQ(provider->countEmails(MailQuery{}), 10000u);
  const auto requests = server.requestsTo("/messages");
  EXPECT_EQ(requests.size(), 20u);  // list requests only, no message reads
  EXPECT_EQ(maxResultsOf(requests), std::vector<std::string>(20, "500"));
}

TEST_F(GmailProviderTest, SearchesWithTheTranslatedTextAndReadsMetadataHeaders) {
  server.fillMailbox(40);
  MailQuery query = limited(5);
  query.fromContains = "John Smith";
  const auto records = provider->searchEmails(query);
  ASSERT_EQ(records.size(), 5u);
  for (const auto& record : records) EXPECT_EQ(record.from.address, "john.smith@example.com");
  const auto requests = server.requests();
  // A name containing a space is quoted in the from: term so the service reads it as one phrase.
  EXPECT_EQ(requests[1].param("q"), "from:\"John Smith\"");
  // Reads ask for metadata only, with one repeated metadataHeaders key per header, in this order.
  EXPECT_EQ(requests[2].query,
            (std::vector<std::pair<std::string, std::string>>{{"format", "metadata"},
                                                              {"metadataHeaders", "From"},
                                                              {"metadataHeaders", "To"},
                                                              {"metadataHeaders", "Subject"}}));
}

TEST_F(GmailProviderTest,
       UnansweredSearchKeepsTheFirstOfEachConversationWhoseLastMessageIsNotSent) {
  // Thread ta has two messages from the same sender; a2 is the newer one and is added first.
  server.addMessage({.id = "a2", .threadId = "ta", .from = "ann@x.io", .internalDate = 2000});
  server.addMessage({.id = "a1", .threadId = "ta", .from = "ann@x.io", .internalDate = 1000});
  server.addMessage({.id = "b1", .threadId = "tb", .from = "bob@x.io", .internalDate = 1500});
  // Thread tb ends with a message carrying SENT, so it counts as answered and is dropped entirely.
  server.addMessage({.id = "b2",
                     .threadId = "tb",
                     .from = "owner@example.com",
                     .internalDate = 2500,
                     .labelIds = {"SENT"}});
  server.addMessage({.id = "c1", .threadId = "tc", .from = "cy@x.io", .internalDate = 500});
  MailQuery query = limited(5);
  query.needsReply = true;
  const auto records = provider->searchEmails(query);
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.id);
  // ta and tc survive; ta is represented once, by a2, and tc by its only message.
  EXPECT_THAT(ids, ElementsAre("a2", "c1"));
  EXPECT_EQ(server.requestsTo("/messages")[0].param("q"), "-from:me");
  // For a limit of 5 the list asks for 25 ids, more than the limit, since whole conversations can
  // be dropped after listing.
  EXPECT_EQ(server.requestsTo("/messages")[0].param("maxResults"), "25");
}

TEST_F(GmailProviderTest, ReadsThePlainPartElseTheConvertedHtmlAndNamesAttachmentsInTreeOrder) {
  // When both parts exist the plain part wins, with CRLF turned into LF; attachment names come in
  // tree order.
  server.addMessage({.id = "both",
                     .plainBody = "Plain\r\nline",
                     .htmlBody = "<p>Html</p>",
                     .attachmentNames = {"a.pdf", "b.txt"}});
  // With no plain part the HTML is converted: block and br tags become line breaks and entities
  // are decoded.
  server.addMessage({.id = "html", .htmlBody = "<p>One</p>two<br>three &amp; four"});
  // A text/plain payload with an empty body gives empty text and no attachments, not an error.
  server.addMessage(
      {.id = "bare", .payload = Json{{"mimeType", "text/plain"}, {"body", {{"size", 0}}}}});

  const EmailContent both = provider->readEmailContent("both");
  EXPECT_EQ(both.bodyText, "Plain\nline");
  EXPECT_THAT(both.attachmentNames, ElementsAre("a.pdf", "b.txt"));
  EXPECT_EQ(provider->readEmailContent("html").bodyText, "One\ntwo\nthree & four");
  EXPECT_EQ(provider->readEmailContent("bare"), (EmailContent{"bare", "", {}}));
  try {
    provider->readEmailContent("missing");
    FAIL() << "a missing message must fail";
  } catch (const GmailApiError& error) {
    EXPECT_STREQ(error.what(), "Gmail API error 404: Requested entity was not found.");
    EXPECT_EQ(error.httpStatus(), 404);
  }
}

TEST_F(GmailProviderTest, DraftsKeepAQuotedCommaInToAndEncodeOnlyNonAsciiSubjects) {
  // 80 bytes encode to ceil(80 / 3) * 4 = 108 base64 characters, longer than one 76-character MIME
  // line, so the body must wrap.
  const std::string body(80, 'x');
  provider->createDraft({{"\"Chen, Li\" <li.chen@example.org>", "bob@example.com"}, "Grüße", body});
  provider->createDraft({{"ann@x.io"}, "Plain subject", "Hi"});
  const auto drafts = server.drafts();
  ASSERT_EQ(drafts.size(), 2u);
  const std::string& raw = drafts[0].raw;
  // Recipients are joined with ", " and the quoted name keeps its comma; the non-ASCII subject
  // becomes a base64 encoded word.
  EXPECT_THAT(raw, HasSubstr("From: owner@example.com\r\nTo: \"Chen, Li\" <li.chen@example.org>, "
                             "bob@example.com\r\nSubject: =?UTF-8?B?R3LDvMOfZQ==?=\r\nDate: "));
  EXPECT_THAT(raw, HasSubstr("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n"));
  EXPECT_EQ(draftBody(raw), body);
  // The first body line is exactly 76 base64 characters plus CRLF, 78 characters in all.
  EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4, 78), base64::encode(body).substr(0, 76) + "\r\n");
  // An all-ASCII subject is written as it is, without encoding.
  EXPECT_THAT(drafts[1].raw, HasSubstr("\r\nSubject: Plain subject\r\n"));
  // The account's address is read once.
  EXPECT_EQ(server.requestsTo("/profile").size(), 1u);
}

TEST_F(GmailProviderTest, RepliesGoToReplyToInTheConversationWithReOnlyWhenMissing) {
  // q1 has a Reply-To header, a subject already starting with RE:, and its own Message-ID and
  // References.
  server.addMessage(
      {.id = "q1",
       .threadId = "thread-9",
       .from = "Ann <ann@x.io>",
       .subject = "RE: Budget",
       .extraHeaders = {
           {"Message-ID", "<m1@x.io>"}, {"References", "<m0@x.io>"}, {"Reply-To", "team@x.io"}}});
  server.addMessage({.id = "q2", .from = "Bob <bob@x.io>", .subject = "Budget"});
  provider->createDraftReply({"q1", "Thanks"});
  provider->createDraftReply({"q2", "Thanks"});
  const auto drafts = server.drafts();
  ASSERT_EQ(drafts.size(), 2u);
  // The reply goes to Reply-To rather than From, and the existing RE: prefix is kept without
  // adding another.
  EXPECT_THAT(drafts[0].raw, HasSubstr("To: team@x.io\r\nSubject: RE: Budget\r\n"));
  // In-Reply-To names the original's Message-ID, and References appends it after the original's
  // References.
  EXPECT_THAT(drafts[0].raw,
              HasSubstr("\r\nIn-Reply-To: <m1@x.io>\r\nReferences: <m0@x.io> <m1@x.io>\r\n"));
  // The draft's message is placed in the original's thread.
  EXPECT_EQ(server.message(drafts[0].messageId)->threadId, "thread-9");
  // q2 has no Reply-To, so the reply goes to From and Re: is added; having no Message-ID, it gets
  // no In-Reply-To.
  EXPECT_THAT(drafts[1].raw, HasSubstr("To: Bob <bob@x.io>\r\nSubject: Re: Budget\r\n"));
  EXPECT_THAT(drafts[1].raw, ::testing::Not(HasSubstr("In-Reply-To")));
}

TEST_F(GmailProviderTest, FindsDraftIdsAcrossPagesAndSendsOne) {
  for (int i = 0; i < 150; ++i)
    provider->createDraft({{"a@x.io"}, "Draft " + std::to_string(i), "."});
  const auto drafts = server.drafts();
  // Message ids are mapped to their draft ids; an unknown id is simply left out of the map.
  const auto found =
      provider->findDraftIds({drafts[3].messageId, drafts[140].messageId, "m-unknown"});
  EXPECT_EQ(found, (std::map<std::string, std::string>{{drafts[3].messageId, drafts[3].id},
                                                       {drafts[140].messageId, drafts[140].id}}));
  // 150 draft creations, and the draft list was read in two pages to find both drafts.
  EXPECT_EQ(server.requestsTo("/drafts").size(), 150u + 2u);
  provider->sendApprovedDraft(drafts[3].id);
  EXPECT_THAT(server.sentDraftIds(), ElementsAre(drafts[3].id));
}

TEST_F(GmailProviderTest, LabelsAreCreatedOnceSortedSizedAndDeletedOnlyWhenEmpty) {
  server.fillMailbox(3);
  server.addLabel("zeta");
  server.addLabel("Keep");
  // The name is trimmed and no existing label matches it, so the label is created; both moves
  // report success.
  const auto moved = provider->moveEmailsToLabel({"m1", "m2"}, " Receipts ");
  EXPECT_EQ(moved,
            (std::vector<ChangeResult>{{"m1", true, std::nullopt}, {"m2", true, std::nullopt}}));
  // createLabel finds the label made above despite the different case, and makes no second
  // creation request.
  provider->createLabel("receipts");
  // keep matches the existing Keep label, so nothing is created.
  provider->moveEmailsToLabel({"m3"}, "keep");
  EXPECT_EQ(server.requestsTo("/labels").size(), 2u);  // one load, one creation
  // Moving takes the message out of the inbox, leaving only the new label's id.
  EXPECT_THAT(server.labelsOf("m1"), ElementsAre("Label_3"));
  EXPECT_THAT(provider->listLabelNames(), ElementsAre("Keep", "Receipts", "zeta"));
  // Keep holds m3, Receipts holds m1 and m2, and zeta holds none.
  EXPECT_EQ(provider->listLabelSizes(),
            (std::map<std::string, std::size_t>{{"Keep", 1}, {"Receipts", 2}, {"zeta", 0}}));

  const auto failure = [&](const std::string& name) {
    try {
      provider->deleteEmptyLabel(name);
    } catch (const Error& error) {
      return std::string(error.what());
    }
    return std::string("deleted");
  };
  EXPECT_EQ(failure("nope"), "There is no label called \"nope\".");
  // Lookup ignores case and surrounding spaces; the refusal uses the stored name and the email
  // count, singular or plural.
  EXPECT_EQ(failure(" keep "), "The label \"Keep\" still has 1 email, so it was not deleted.");
  EXPECT_EQ(failure("RECEIPTS"),
            "The label \"Receipts\" still has 2 emails, so it was not deleted.");
  // zeta is empty, so it is deleted and drops out of the name list.
  EXPECT_EQ(failure(" ZETA"), "deleted");
  EXPECT_THAT(provider->listLabelNames(), ElementsAre("Keep", "Receipts"));

  // m3 goes back to its saved labels: Keep comes off, INBOX and UNREAD go back on.
  provider->putEmailsBack({"m3"}, "Keep", {{"m3", {"INBOX", "UNREAD"}}});
  EXPECT_THAT(server.labelsOf("m3"), ElementsAre("UNREAD", "INBOX"));
  provider->setReadState({"m1"}, false);
  // Marking unread adds UNREAD; archiving removes INBOX, which m1 no longer had, so its label
  // stays.
  provider->archiveEmails({"m1"});
  EXPECT_THAT(server.labelsOf("m1"), ElementsAre("Label_3", "UNREAD"));
}

TEST_F(GmailProviderTest, LabelSizesAreUnknownAboveFortyUserLabels) {
  // 41 user labels, one more than the forty the test name allows, so no per-label counts are asked
  // for.
  for (int i = 0; i < 41; ++i) server.addLabel("L" + std::to_string(i));
  EXPECT_TRUE(provider->listLabelSizes().empty());
  EXPECT_EQ(server.requestsTo("/labels").size(), 1u);
}

TEST_F(GmailProviderTest, LabelChangesGoInChunksOfAThousandAndAFailedChunkFailsItsIds) {
  server.fillMailbox(2100);
  std::vector<std::string> ids;
  for (int i = 1; i <= 2100; ++i) ids.push_back("m" + std::to_string(i));
  // The second chunk is refused; a 400 is not retried.
  server.addFaults("/batchModify", {{400, R"({"error":{"code":400,"message":"Invalid ids"}})", {}}},
                   1, 1);
  // 2100 ids split into chunks of 1000, 1000 and 100, one batchModify each.
  const auto results = provider->setReadState(ids, true);
  const auto requests = server.requestsTo("/batchModify");
  ASSERT_EQ(requests.size(), 3u);
  // The last chunk holds the remaining 2100 - 2000 = 100 ids.
  EXPECT_EQ(Json::parse(requests[2].body)["ids"].size(), 100u);
  ASSERT_EQ(results.size(), 2100u);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Result index i belongs to chunk i / 1000, so indices 1000 to 1999 are the refused second
    // chunk.
    const bool inFailedChunk = i >= 1000 && i < 2000;
    EXPECT_EQ(results[i].succeeded, !inFailedChunk) << i;
    if (inFailedChunk) {
      // Every id in the failed chunk carries the status and message from the refusal body.
      EXPECT_EQ(*results[i].errorMessage, "Gmail API error 400: Invalid ids");
    }
  }
  // m1500 sat in the refused chunk, so marking read did not remove its UNREAD; m2100 was in an
  // applied chunk.
  EXPECT_THAT(server.labelsOf("m1500"), ElementsAre("INBOX", "UNREAD"));
  EXPECT_THAT(server.labelsOf("m2100"), ElementsAre("INBOX"));
}

TEST_F(GmailProviderTest,
       TrashBurstEndsWithEachMessageMovedOrFailedAndRestoreUndoesExactlyTheMoved) {
  server.fillMailbox(300);
  std::vector<std::string> ids;
  for (int i = 1; i <= 300; ++i) ids.push_back("m" + std::to_string(i));
  // Bursts of 429, 503 and rate-limit 403 that clear within the retries, and two messages the
  // service keeps refusing.
  for (const char* refused : {"m8", "m149"}) {
    // Five 503s in a row on each of these two messages, more than the retries can outlast.
    server.addFaults(std::string("/messages/") + refused + "/trash", {{503, "", {}}}, 5);
  }
  for (int i = 1; i <= 300; i += 3) {
    // Every third message from m1 gets transient faults, 2 of them when i is odd and 3 when even;
    // m149 is one of these too.
    server.addFaults("/messages/m" + std::to_string(i) + "/trash",
                     {{429, "", {}}, fakes::FakeGoogleServer::rateLimitRefusal(), {503, "", {}}},
                     i % 2 ? 2 : 3);
  }
  std::map<std::string, std::vector<std::string>> saved;
  // Labels are captured before trashing so the restore can re-apply them.
  for (const std::string& id : ids) saved[id] = server.labelsOf(id);

  const auto results = provider->moveEmailsToTrash(ids);
  ASSERT_EQ(results.size(), 300u);
  std::vector<std::string> moved;
  std::set<std::string> failed;
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].emailId, ids[i]);
    const bool inTrash = std::ranges::count(server.labelsOf(ids[i]), "TRASH") == 1;
    EXPECT_EQ(results[i].succeeded, inTrash) << ids[i];  // nothing reported done that was refused
    if (results[i].succeeded) {
      moved.push_back(ids[i]);
    } else {
      failed.insert(ids[i]);
      EXPECT_THAT(*results[i].errorMessage, HasSubstr("Gmail API error 503"));
    }
  }
  EXPECT_EQ(failed, (std::set<std::string>{"m8", "m149"}));
  EXPECT_LE(server.mostRequestsAtOnce(), GmailProvider::kConcurrency);

  server.clearRequests();
  // Only messages that actually reached Trash are restored; the two refused ones were never moved.
  const auto restored = provider->restoreEmailsFromTrash(moved, saved);
  EXPECT_TRUE(
      std::all_of(restored.begin(), restored.end(), [](const auto& r) { return r.succeeded; }));
  const auto sorted = [](std::vector<std::string> labels) {
    std::sort(labels.begin(), labels.end());
    return labels;
  };
  // Every message, moved or not, must end with its original labels, in any order.
  for (const std::string& id : ids) EXPECT_EQ(sorted(server.labelsOf(id)), sorted(saved[id])) << id;
  // Each restored message gets its own untrash request.
  EXPECT_EQ(server.requestsTo("/untrash").size(), moved.size());
  // Two kinds of saved labels, [INBOX] and [INBOX, UNREAD]: one re-apply request each.
  EXPECT_EQ(server.requestsTo("/batchModify").size(), 2u);
}

TEST_F(GmailProviderTest, ARestoreWhoseLabelsCannotBeReappliedSaysSo) {
  server.fillMailbox(2);
  provider->moveEmailsToTrash({"m1", "m2"});
  // m1's saved labels name a label that does not exist; m2's saved set holds only TRASH.
  const auto results = provider->restoreEmailsFromTrash(
      {"m1", "m2"}, {{"m1", {"INBOX", "Label_gone"}}, {"m2", {"TRASH"}}});
  // The untrash itself works, but failing to re-apply labels still makes the result a failure.
  EXPECT_FALSE(results[0].succeeded);
  EXPECT_EQ(*results[0].errorMessage,
            "Restored from Trash, but its labels could not be re-applied: Gmail API error 400: "
            "Invalid label: Label_gone");
  // m2 reports success with no error message.
  EXPECT_EQ(results[1], (ChangeResult{"m2", true, std::nullopt}));
}

TEST_F(GmailProviderTest, TenRequestsStartedTogetherShareOneRefresh) {
  server.fillMailbox(1);
  // The delay keeps the first refresh in flight while the other threads start, so they must wait
  // for it.
  server.setTokenDelay(std::chrono::milliseconds(300));
  std::vector<std::jthread> threads;
  for (int i = 0; i < 10; ++i) threads.emplace_back([this] { provider->readEmailContent("m1"); });
  // Clearing joins every jthread, so all ten reads have finished before the count is checked.
  threads.clear();
  EXPECT_EQ(server.refreshCount(), 1);
}

TEST_F(GmailProviderTest, ATokenIsReusedUntilAMinuteBeforeItsEndOrHalfItsLifeWhenShort) {
  server.fillMailbox(1);
  struct Case {
    int lifetimeSeconds;
    int secondsLater;
    int refreshes;
  };
  // A 3600 s token is reused until 3600 - 60 = 3540 s; a 60 s token until 30 s; a 30 s token until
  // 15 s; each pair sits one second either side.
  const Case cases[] = {{3600, 3539, 1}, {3600, 3541, 2}, {60, 29, 1},
                        {60, 31, 2},     {30, 14, 1},     {30, 16, 2}};
  for (const Case& c : cases) {
    server.setAccessTokenLifetime(c.lifetimeSeconds);
    // Each case has its own clock and provider, so its token is fetched at time zero and never
    // reused from an earlier case.
    const auto clock = std::make_shared<MovableClock>();
    const auto fresh = makeProvider(clock);
    const int before = server.refreshCount();
    fresh->readEmailContent("m1");
    clock->advance(std::chrono::seconds(c.secondsLater));
    fresh->readEmailContent("m1");
    EXPECT_EQ(server.refreshCount() - before, c.refreshes)
        << c.lifetimeSeconds << " s, " << c.secondsLater << " s later";
  }
}

TEST_F(GmailProviderTest, TokensRefusedInTheMiddleOfAListAreReplacedByOneRefreshForAll) {
  server.fillMailbox(100);
  // The latency keeps several reads in flight together when the token starts being refused.
  server.setLatency(std::chrono::milliseconds(20));
  // This first read fetches the initial token, refresh number one.
  provider->readEmailContent("m1");
  // From the 31st request on, the token in use is refused while eight reads are under way.
  server.refuseTokensAfter(30);
  const auto records = provider->searchEmails(limited(100));
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records.back().id, "m100");
  // All the reads refused together are served by one further refresh, two in total.
  EXPECT_EQ(server.refreshCount(), 2);
  EXPECT_LE(server.mostRequestsAtOnce(), GmailProvider::kConcurrency);
}

TEST_F(GmailProviderTest, ARefusedTokenIsReplacedOnceAndTheRequestTriedOnceMore) {
  const fakes::FakeFault refused{
      401,
      R"({"error":{"code":401,"message":"Invalid Credentials","status":"UNAUTHENTICATED"}})",
      {}};
  // One refusal: the retry with a new token succeeds. Two: the retry is refused as well, and that
  // error is thrown.
  const std::pair<int, const char*> cases[] = {{1, "read"},
                                               {2, "Gmail API error 401: Invalid Credentials"}};
  server.fillMailbox(1);
  provider->readEmailContent("m1");
  for (const auto& [refusals, outcome] : cases) {
    server.clearRequests();
    const int before = server.refreshCount();
    server.addFaults("/messages/m1", {refused}, refusals);
    std::string result = "read";
    try {
      provider->readEmailContent("m1");
    } catch (const GmailApiError& error) {
      result = error.what();
    }
    EXPECT_EQ(result, outcome) << refusals;
    // Either way the message is requested exactly twice and the token refreshed exactly once.
    EXPECT_EQ(server.requestsTo("/messages/m1").size(), 2u) << refusals;
    EXPECT_EQ(server.refreshCount() - before, 1) << refusals;
    // The new token is kept: the next request needs no refresh.
    provider->readEmailContent("m1");
    EXPECT_EQ(server.refreshCount() - before, 1) << refusals;
  }
}

TEST_F(GmailProviderTest, TokenFailuresNameWhatToDo) {
  server.fillMailbox(1);
  // The queued token faults are used one per failure() call, in order.
  server.addTokenFaults({{500, R"({"error":"server_error"})", {}}, {400, "not json", {}}});
  const auto failure = [&] {
    try {
      provider->readEmailContent("m1");
    } catch (const Error& error) {
      return std::string(error.what());
    }
    return std::string("read");
  };
  // The message is taken from the JSON error field, or is unknown error when the body is not JSON.
  EXPECT_EQ(failure(), "Google token refresh failed (500): server_error");
  EXPECT_EQ(failure(), "Google token refresh failed (400): unknown error");
  server.revokeRefreshToken();
  EXPECT_EQ(failure(),
            "Google no longer accepts Velmora's sign-in to your Gmail account: it expired or was "
            "revoked. Sign in to Gmail again: press Connect Gmail in the sidebar, or run "
            "velmora-cli gmail connect in a terminal.");
  // Without a token no Gmail request is sent at all.
  EXPECT_TRUE(server.requestsTo("/gmail/").empty());
}

TEST_F(GmailProviderTest, SnippetsArriveHtmlEscapedAndAreReadAsPlainText) {
  // The fake returns snippets HTML-escaped, as the test name states; the provider must unescape
  // them.
  server.addMessage({.id = "s1", .snippet = "O'Brien wrote: \"<bob@x.io> & co\""});
  const auto records = provider->searchEmails(limited(1));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].snippet, "O'Brien wrote: \"<bob@x.io> & co\"");
}

TEST_F(GmailProviderTest, ALaterPageReadsOnlyItsOwnMessages) {
  server.fillMailbox(100);
  // Offset 20 within a limit of 70 gives the records from the 21st to the 70th, 70 - 20 = 50 of
  // them.
  const auto page = provider->searchEmailsFrom(limited(70), 20);
  ASSERT_EQ(page.size(), 50u);
  EXPECT_EQ(page.front().id, "m21");
  EXPECT_EQ(page.back().id, "m70");
  std::size_t reads = 0;
  // The trailing slash leaves out list calls, so only per-message GETs are counted.
  for (const auto& request : server.requestsTo("/messages/")) reads += request.method == "GET";
  EXPECT_EQ(reads, 50u);
  // An offset equal to the limit leaves nothing to return.
  EXPECT_TRUE(provider->searchEmailsFrom(limited(70), 70).empty());
}

TEST_F(GmailProviderTest, PuttingMovedMessagesBackRestoresEachOnesLabelsExactly) {
  const std::string work = server.addLabel("Work");
  const std::vector<std::vector<std::string>> before = {
      {"INBOX"}, {"INBOX", work}, {work}, {}, {"INBOX", "UNREAD"}, {"STARRED", work}};
  std::vector<std::string> ids;
  std::map<std::string, std::vector<std::string>> former;
  for (std::size_t i = 0; i < before.size(); ++i) {
    ids.push_back("p" + std::to_string(i));
    server.addMessage(
        {.id = ids.back(), .internalDate = static_cast<std::int64_t>(i), .labelIds = before[i]});
    former[ids.back()] = before[i];
  }
  // work matches the existing Work label despite the case; the move takes INBOX off and adds the
  // label, leaving p2 and p5 unchanged.
  provider->moveEmailsToLabel(ids, "work");
  server.clearRequests();
  const auto results = provider->putEmailsBack(ids, "work", former);
  const auto sorted = [](std::vector<std::string> labels) {
    std::sort(labels.begin(), labels.end());
    return labels;
  };
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(results[i], (ChangeResult{ids[i], true, std::nullopt}));
    // Each message ends with exactly its labels from before the move, in any order.
    EXPECT_EQ(sorted(server.labelsOf(ids[i])), sorted(before[i])) << ids[i];
  }
  // Three kinds of change (inbox back and label off, inbox back only, label off only); the
  // messages the move did not change need none.
  EXPECT_EQ(server.requestsTo("/batchModify").size(), 3u);
}

}  // namespace
}  // namespace velmora
