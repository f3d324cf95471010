/*
 * Tests DemoMailbox, an in-memory mailbox built from a clock and samples, with a built-in set of
 * 96 messages. It covers searching and counting by query, ordering by time, and trash and label
 * moves with their reversals. It also covers per-id results for unknown ids, label listing and
 * deletion, and drafts. Most tests start from a fresh mailbox and check each change by searching
 * again.
 */
#include "mail/demo/demo_mailbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/utf8.hpp"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The same instant as the intelligence fixture's clock; message ages below are counted back from
// it.
const time::Instant kNow = *time::parseIso("2026-12-15T09:30:00.000Z");

MailQuery withLimit(MailQuery query, std::int64_t limit) {
  query.limit = limit;
  return query;
}

std::vector<std::string> idsOf(const std::vector<EmailRecord>& records) {
  std::vector<std::string> ids;
  for (const EmailRecord& record : records) ids.push_back(record.id);
  return ids;
}

class DemoMailboxTest : public ::testing::Test {
 protected:
  // Trashed messages are searched first under the trash label, because a plain search leaves them
  // out.
  EmailRecord find(const std::string& id) {
    for (const EmailRecord& record : mailbox.searchEmails(withLimit({.label = "trash"}, 500))) {
      if (record.id == id) return record;
    }
    for (const EmailRecord& record : mailbox.searchEmails(withLimit({}, 500))) {
      if (record.id == id) return record;
    }
    ADD_FAILURE() << "no message " << id;
    return {};
  }

  // Returns the error text, or an empty string when the label was deleted.
  std::string deletionError(const std::string& name) {
    try {
      mailbox.deleteEmptyLabel(name);
    } catch (const Error& error) {
      return error.what();
    }
    return "";
  }

  time::FixedClock clock{kNow};
  DemoMailbox mailbox{clock};
};

TEST_F(DemoMailboxTest, BuiltInSetHasTheAdvertisedShape) {
  struct Case {
    MailQuery query;
    std::size_t count;
  };
  // Label names and sender lists match ignoring case, and needsReply holds for all 96 built-in
  // messages.
  const std::vector<Case> cases = {
      {{}, 96},
      {{.isUnread = true}, 71},
      {{.isUnread = false}, 25},
      {{.label = "IMPORTANT"}, 13},
      {{.label = "starred"}, 3},
      {{.label = "INBOX"}, 96},
      {{.label = "Drafts"}, 0},
      {{.hasAttachment = true}, 0},
      {{.needsReply = true}, 96},
      {{.fromContains = "john whitfield"}, 9},
      {{.fromAnyOf = std::vector<std::string>{"NOTIFICATIONS@rbc.example"}}, 5},
      {{.subjectContains = "project c"}, 6},
      {{.text = "Project C"}, 8},   // subject or the first 120 characters of the body
      {{.text = "mitigation"}, 0},  // further into a body than the snippet reaches
      {{.toContains = "nobody", .topic = "anything"}, 96},  // not tested by this mailbox
  };
  // The query is printed as JSON so a failing case can be identified.
  for (const Case& c : cases)
    EXPECT_EQ(mailbox.countEmails(c.query), c.count) << Json(c.query).dump();
  EXPECT_EQ(mailbox.providerName(), "gmail");
  // No label names are listed although messages carry INBOX or IMPORTANT, so those labels are not
  // counted as label names.
  EXPECT_TRUE(mailbox.listLabelNames().empty());
}

TEST_F(DemoMailboxTest, RecordsFollowTheSamples) {
  const std::vector<EmailRecord> all = mailbox.searchEmails(withLimit({}, 500));
  ASSERT_EQ(all.size(), 96u);
  // The lambda compares receivedAt strings, which order by time here as they share one format.
  EXPECT_TRUE(std::is_sorted(
      all.begin(), all.end(),
      [](const EmailRecord& a, const EmailRecord& b) { return a.receivedAt > b.receivedAt; }));
  EXPECT_EQ(all.back().id, "demo-0");
  EXPECT_EQ(all.back().subject, "Project C - kickoff questions");
  EXPECT_EQ(all.back().receivedAt, "2026-10-24T09:30:00.000Z");  // 52 days before now
  EXPECT_EQ(all.back().threadId, "demo-thread-0");
  EXPECT_THAT(all.back().labels, ElementsAre("INBOX", "UNREAD"));
  EXPECT_EQ(all.back().to, (std::vector<EmailAddress>{{std::nullopt, "alex.morgan@example.com"}}));
  for (const EmailRecord& record : all) {
    // Snippets hold at most 120 code points on one line, and isUnread matches exactly one UNREAD
    // label.
    EXPECT_LE(utf8::countCodePoints(record.snippet), 120u) << record.id;
    EXPECT_EQ(record.snippet.find('\n'), std::string::npos) << record.id;
    EXPECT_EQ(record.isUnread,
              std::count(record.labels.begin(), record.labels.end(), "UNREAD") == 1);
  }

  const EmailRecord alert = find("demo-18");
  EXPECT_EQ(displayForm(alert.from), "RBC Royal Bank <notifications@rbc.example>");
  EXPECT_EQ(alert.subject, "RBC: Large transaction alert");
  EXPECT_THAT(alert.labels, ElementsAre("INBOX", "UNREAD", "IMPORTANT"));
  EXPECT_THAT(find("demo-31").labels, ElementsAre("INBOX", "UNREAD", "IMPORTANT", "STARRED"));
}

TEST_F(DemoMailboxTest, SearchReturnsTheNewestFirstUpToTheLimit) {
  // Of samples of the same day, the earlier in the list is the newer.
  EXPECT_THAT(idsOf(mailbox.searchEmails(withLimit({}, 5))),
              ElementsAre("demo-24", "demo-30", "demo-48", "demo-93", "demo-94"));
  EXPECT_THAT(idsOf(mailbox.searchEmails(withLimit({.fromContains = "RBC"}, 1))),
              ElementsAre("demo-18"));
  // A limit of 0 gives no messages rather than meaning no limit.
  EXPECT_TRUE(mailbox.searchEmails(withLimit({}, 0)).empty());
}

TEST_F(DemoMailboxTest, TimeBoundsAreInclusiveInstants) {
  const EmailRecord newest = mailbox.searchEmails(withLimit({}, 1)).front();
  // Setting both bounds to one receivedAt still finds that message, as each bound includes its own
  // instant.
  EXPECT_THAT(idsOf(mailbox.searchEmails(withLimit(
                  {.receivedAfter = newest.receivedAt, .receivedBefore = newest.receivedAt}, 10))),
              ElementsAre(newest.id));
  // Six samples are one day old; the two-day-old ones fall just before the bound.
  EXPECT_EQ(mailbox.countEmails({.receivedAfter = "2026-12-13T09:30:00.000Z"}), 6u);
  // Bounds with and without milliseconds give the same count.
  EXPECT_EQ(mailbox.countEmails({.receivedAfter = "2026-12-13T09:30:00Z"}), 6u);
  // Only demo-0, 52 days old, lies at or before this bound, which it meets exactly.
  EXPECT_EQ(mailbox.countEmails({.receivedBefore = "2026-10-24T09:30:00Z"}), 1u);
}

TEST_F(DemoMailboxTest, TrashHidesMessagesUntilRestored) {
  const EmailRecord before = find("demo-18");
  // demo-18 is one of the five RBC messages, so both counts drop by one.
  const auto results = mailbox.moveEmailsToTrash({"demo-18"});
  EXPECT_EQ(results, (std::vector<ChangeResult>{{"demo-18", true, std::nullopt}}));
  EXPECT_EQ(mailbox.countEmails({}), 95u);
  EXPECT_EQ(mailbox.countEmails({.fromContains = "RBC"}), 4u);
  const std::vector<EmailRecord> trashed = mailbox.searchEmails(withLimit({.label = "trash"}, 10));
  ASSERT_EQ(trashed.size(), 1u);
  // In trash the labels are replaced by TRASH alone, yet isUnread stays true without an UNREAD
  // label.
  EXPECT_THAT(trashed.front().labels, ElementsAre("TRASH"));
  EXPECT_TRUE(trashed.front().isUnread);

  // Restoring puts back the saved labels passed with the id.
  mailbox.restoreEmailsFromTrash({"demo-18"}, {{"demo-18", before.labels}});
  EXPECT_EQ(find("demo-18").labels, before.labels);
  EXPECT_EQ(mailbox.countEmails({}), 96u);
}

TEST_F(DemoMailboxTest, EachChangeIsUndoneByItsReversal) {
  struct Case {
    const char* name;
    std::function<std::vector<ChangeResult>(DemoMailbox&)> change;
    std::function<std::vector<ChangeResult>(DemoMailbox&)> undo;
  };
  const std::vector<std::string> ids = {"demo-31", "demo-35"};
  // putEmailsBack names the label in lower case and still finds Legal. Each read-state undo flips
  // one id only. demo-35 starts read and demo-31 unread, so only the one that changed is flipped
  // back.
  const std::vector<Case> cases = {
      {"move", [&](DemoMailbox& m) { return m.moveEmailsToLabel(ids, "Legal"); },
       [&](DemoMailbox& m) { return m.putEmailsBack(ids, "legal", {}); }},
      {"archive", [&](DemoMailbox& m) { return m.archiveEmails(ids); },
       [&](DemoMailbox& m) { return m.putEmailsBack(ids, std::nullopt, {}); }},
      {"mark read", [&](DemoMailbox& m) { return m.setReadState(ids, true); },
       [&](DemoMailbox& m) { return m.setReadState({"demo-31"}, false); }},
      {"mark unread", [&](DemoMailbox& m) { return m.setReadState(ids, false); },
       [&](DemoMailbox& m) { return m.setReadState({"demo-35"}, true); }},
  };
  for (const Case& c : cases) {
    DemoMailbox fresh(clock);
    const std::vector<EmailRecord> before = fresh.searchEmails(withLimit({}, 500));
    // Each change must succeed for both ids and alter the search result, so an undo that did
    // nothing would not pass.
    for (const ChangeResult& result : c.change(fresh)) EXPECT_TRUE(result.succeeded) << c.name;
    EXPECT_NE(fresh.searchEmails(withLimit({}, 500)), before) << c.name;
    c.undo(fresh);
    std::vector<EmailRecord> after = fresh.searchEmails(withLimit({}, 500));
    for (std::size_t i = 0; i < after.size(); ++i) {
      // Labels are compared as sorted sets, since a reversal may put them in another order, as the
      // next test shows.
      std::vector<std::string> expected = before[i].labels, actual = after[i].labels;
      std::sort(expected.begin(), expected.end());
      std::sort(actual.begin(), actual.end());
      EXPECT_EQ(actual, expected) << c.name << " " << after[i].id;
      EXPECT_EQ(after[i].isUnread, before[i].isUnread) << c.name << " " << after[i].id;
    }
  }
}

TEST_F(DemoMailboxTest, ChangesPutInboxFirstAndLabelsLast) {
  // Moving twice leaves one Legal label and no INBOX.
  mailbox.moveEmailsToLabel({"demo-31"}, "Legal");
  mailbox.moveEmailsToLabel({"demo-31"}, "Legal");
  EXPECT_THAT(find("demo-31").labels, ElementsAre("UNREAD", "IMPORTANT", "STARRED", "Legal"));
  // Putting back by the name in capitals still removes Legal, and INBOX returns to the front.
  mailbox.putEmailsBack({"demo-31"}, "LEGAL", {});
  EXPECT_THAT(find("demo-31").labels, ElementsAre("INBOX", "UNREAD", "IMPORTANT", "STARRED"));
  mailbox.setReadState({"demo-31"}, true);
  mailbox.setReadState({"demo-31"}, false);
  // Marking read and then unread moves UNREAD to the end.
  EXPECT_THAT(find("demo-31").labels, ElementsAre("INBOX", "IMPORTANT", "STARRED", "UNREAD"));
}

TEST_F(DemoMailboxTest, UnknownIdsFailAloneAndReadAsEmpty) {
  const std::vector<std::string> ids = {"demo-3", "nope", "demo-4"};
  const std::vector<ChangeResult> expected = {{"demo-3", true, std::nullopt},
                                              {"nope", false, "email not found"},
                                              {"demo-4", true, std::nullopt}};
  // Each change reports every id in order. The unknown one fails with its own reason while the
  // others go through.
  EXPECT_EQ(mailbox.archiveEmails(ids), expected);
  EXPECT_EQ(mailbox.setReadState(ids, true), expected);
  EXPECT_EQ(mailbox.moveEmailsToLabel(ids, "X"), expected);
  EXPECT_EQ(mailbox.putEmailsBack(ids, "X", {}), expected);
  EXPECT_EQ(mailbox.moveEmailsToTrash(ids), expected);
  EXPECT_EQ(mailbox.restoreEmailsFromTrash(ids, {}), expected);
  // demo-3 was trashed above and restored with no saved labels, so it is left with none.
  EXPECT_TRUE(find("demo-3").labels.empty());  // restored with nothing saved

  // An unknown id reads as empty content under that id rather than as an error.
  EXPECT_EQ(mailbox.readEmailContent("nope"), (EmailContent{"nope", "", {}}));
  const EmailContent content = mailbox.readEmailContent("demo-5");
  // Content holds the whole body, including words past the snippet that the text search missed.
  EXPECT_NE(content.bodyText.find("mitigation steps"), std::string::npos);
  EXPECT_TRUE(content.attachmentNames.empty());
}

TEST_F(DemoMailboxTest, LabelsAreListedSortedAndSizedIgnoringCase) {
  mailbox.createLabel("banana");
  mailbox.createLabel("Apple");
  mailbox.moveEmailsToLabel({"demo-0", "demo-1"}, "cherry");
  mailbox.moveEmailsToLabel({"demo-2"}, "Cherry");
  // Sorting ignores case, and both spellings of cherry are kept as separate names. Each is sized
  // by counting ignoring case, so both hold all three messages.
  EXPECT_THAT(mailbox.listLabelNames(), ElementsAre("Apple", "banana", "cherry", "Cherry"));
  EXPECT_EQ(mailbox.listLabelSizes(),
            (std::map<std::string, std::size_t>{
                {"Apple", 0}, {"banana", 0}, {"cherry", 3}, {"Cherry", 3}}));
}

TEST_F(DemoMailboxTest, DeletesOnlyEmptyLabels) {
  mailbox.moveEmailsToLabel({"demo-0", "demo-1"}, "John");
  // The name is trimmed and matched ignoring case, and the message quotes the stored name with a
  // count of 2.
  EXPECT_EQ(deletionError(" john "),
            "The label \"John\" still has 2 emails, so it was not deleted.");
  mailbox.putEmailsBack({"demo-0"}, "John", {});
  // With one message left, the message uses the singular form.
  EXPECT_EQ(deletionError("JOHN"), "The label \"John\" still has 1 email, so it was not deleted.");
  // An unknown name is quoted as given, spaces included.
  EXPECT_EQ(deletionError(" Nope "), "There is no label called \" Nope \".");

  mailbox.putEmailsBack({"demo-1"}, "John", {});
  EXPECT_EQ(deletionError(" john "), "");
  EXPECT_TRUE(mailbox.listLabelNames().empty());
  // The first delete removed the label, so a second one finds nothing.
  EXPECT_EQ(deletionError("John"), "There is no label called \"John\".");
}

TEST_F(DemoMailboxTest, DraftsAreNumberedAndNeverBecomeMessages) {
  // Draft ids count up from 1 across both replies and new drafts.
  EXPECT_EQ(mailbox.createDraftReply({"demo-0", "Thanks, John."}), "draft-1");
  EXPECT_EQ(mailbox.createDraftReply({"demo-1", "Soon."}), "draft-2");
  EXPECT_EQ(mailbox.createDraft({{"sam@example.com"}, "Hello", "Hi Sam"}), "draft-3");
  // Drafts stay apart from messages: none is labelled Drafts and the total stays 96.
  EXPECT_EQ(mailbox.countEmails({.label = "Drafts"}), 0u);
  EXPECT_EQ(mailbox.countEmails({}), 96u);
  ASSERT_EQ(mailbox.drafts().size(), 3u);
  EXPECT_EQ(std::get<NewDraftRequest>(mailbox.drafts()[2].request).subject, "Hello");

  mailbox.sendApprovedDraft("draft-2");
  EXPECT_THAT(mailbox.sentDraftIds(), ElementsAre("draft-2"));
  // findDraftIds reports nothing for the replied-to ids, even while draft-1 still exists.
  EXPECT_TRUE(mailbox.findDraftIds({"demo-0", "demo-1"}).empty());
  // Sending uses the draft up, and numbers are never given twice.
  ASSERT_EQ(mailbox.drafts().size(), 2u);
  // A sent draft is gone, so sending it again throws and sentDraftIds is unchanged.
  EXPECT_THROW(mailbox.sendApprovedDraft("draft-2"), Error);
  EXPECT_THAT(mailbox.sentDraftIds(), ElementsAre("draft-2"));
  // The next draft is draft-4, so ids of removed drafts are not given again.
  EXPECT_EQ(mailbox.createDraft({{"sam@example.com"}, "Again", "Hi"}), "draft-4");
}

TEST(DemoMailboxSamples, FindsDraftsAndRepliesAmongGivenSamples) {
  const time::FixedClock clock{kNow};
  // Samples are given positionally and get demo ids by position; the first carries DRAFT and the
  // second REPLIED.
  DemoMailbox mailbox(clock, {{"Me", "me@example.com", "Unsent", 1, "Draft body", true, {"DRAFT"}},
                              {"Ann", "ann@example.com", "Answered", 2, "", true, {"REPLIED"}}});
  // Only the DRAFT sample is reported, under mailbox-draft- followed by its id; the REPLIED one
  // and the unknown id are left out.
  EXPECT_EQ(mailbox.findDraftIds({"demo-1", "demo-0", "nope"}),
            (std::map<std::string, std::string>{{"demo-0", "mailbox-draft-demo-0"}}));
  // The REPLIED sample no longer needs a reply, which leaves demo-0.
  EXPECT_THAT(idsOf(mailbox.searchEmails(withLimit({.needsReply = true}, 10))),
              ElementsAre("demo-0"));
  EXPECT_EQ(mailbox.readEmailContent("demo-1").bodyText, "");  // no body and no snippet

  // A draft of the mailbox, once sent, is a sent message and no draft any more.
  mailbox.sendApprovedDraft("mailbox-draft-demo-0");
  EXPECT_TRUE(mailbox.findDraftIds({"demo-0"}).empty());
  // After sending, the former draft counts under SENT.
  EXPECT_EQ(mailbox.searchEmails(withLimit({.label = "SENT"}, 10)).size(), 1u);
  EXPECT_THROW(mailbox.sendApprovedDraft("mailbox-draft-demo-0"), Error);
}

TEST(DemoMailboxSamples, CountsStopAtTenThousand) {
  const time::FixedClock clock{kNow};
  const std::vector<DemoSample> samples(10'001, DemoSample{"A", "a@example.com", "S", 1, "B"});
  DemoMailbox mailbox(clock, samples);
  // Counting stops at 10,000, while searching is bounded only by its limit, so all 10,001 come
  // back.
  EXPECT_EQ(mailbox.countEmails({}), 10'000u);
  EXPECT_EQ(mailbox.searchEmails(withLimit({}, 20'000)).size(), 10'001u);
}

}  // namespace
}  // namespace velmora
