/*
 * Tests how the conversation session handles turns: paging through the last search, picking
 * senders from a numbered list, limits on clarification, undo, what earlier context reaches the
 * planner, and writing discarded drafts again. Each test queues a planner reply with plan(), sends
 * text to the session, and checks the returned TurnOutcome. It also checks what the fixture
 * recorded: lists shown, summaries said, planner traces, audits and draft reviews. Several checks
 * count the server's chat requests to show that paging and sender lookups are answered without a
 * model call.
 */
#include "base/text.hpp"
#include "tests/core/conversation/session_fixture.hpp"

namespace velmora::testing {
namespace {

using SessionTest = SessionFixture;
using Kind = TurnOutcome::Kind;

constexpr const char* kListTen =
    R"({"summaryForUser":"Here are your emails.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":10}}]})";

TEST_F(SessionTest, ShowMorePagesThroughTheLastSearch) {
  // Only this planner reply is queued; the later paging turns must not need another.
  plan(kListTen);
  ASSERT_EQ(session->send("list my mail").kind, Kind::Executed);
  const TurnOutcome more = session->send("show more");
  ASSERT_EQ(more.kind, Kind::Executed);
  EXPECT_EQ(more.summaryForUser, "Here are the next 10 emails.");
  // "show more" runs the same query with the limit widened from 10 to 20 and shows only the new
  // part.
  EXPECT_EQ(more.plan[0].step.query->limit, 20);
  const auto all = mailbox->searchEmails({.limit = 20});
  ASSERT_EQ(shown().back().emails.size(), 10u);
  // The new page starts at the eleventh email, index 10.
  EXPECT_EQ(shown().back().emails.front().id, all[10].id);

  const TurnOutcome next = session->send("next 100");
  // "next 100" is capped at 50 emails, so the limit grows from 20 to 70.
  EXPECT_EQ(next.summaryForUser, "Here are the next 50 emails.");
  EXPECT_EQ(next.plan[0].step.query->limit, 70);
  EXPECT_EQ(server.chatRequests().size(), 1u);  // paging never asks the model
}

TEST_F(SessionTest, ShowMoreExplainsWhenItCannotPage) {
  // With no earlier list, paging fails without asking the model.
  const TurnOutcome nothing = session->send("show more");
  EXPECT_EQ(nothing.kind, Kind::Failed);
  EXPECT_EQ(nothing.explanation,
            "There is no list to continue yet. Ask me to show some emails first, then say \"show "
            "more\".");
}

// 57 emails from Ana and one from Bo: pages that come back full, short and empty.
class PagedSessionTest : public SessionFixture {
 protected:
  // 57 emails from Ana plus 1 from Bo gives 58 in all.
  PagedSessionTest() : SessionFixture(samples()) {}

  static std::vector<DemoSample> samples() {
    std::vector<DemoSample> all(57, DemoSample{"Ana", "ana@example.com", "Hello", 1, "Hi"});
    all.push_back({"Bo", "bo@example.com", "Lunch", 2, "Noon?"});
    return all;
  }

  // The turn's summary as it was said, after checking it came before the turn's list of
  // `shown` emails.
  std::string saidBeforeItsList(const std::string& request, std::size_t shown) {
    // The event count before the turn is the index where the turn's list event must land.
    const std::size_t before = events.size();
    const std::size_t summaries = said.size();
    const TurnOutcome outcome = session->send(request);
    EXPECT_EQ(outcome.kind, Kind::Executed);
    if (said.size() != summaries + 1) {
      ADD_FAILURE() << "the turn said " << said.size() - summaries << " summaries";
      return "";
    }
    // The summary was recorded while the event count was still `before`, so it was said before its
    // list.
    EXPECT_EQ(said.back().eventsBefore, before);
    EXPECT_EQ(outcome.summaryForUser, said.back().summary);
    const auto* list =
        events.size() > before ? std::get_if<ResultsEvent>(&events[before]) : nullptr;
    EXPECT_TRUE(list && list->emails.size() == shown);
    return said.back().summary;
  }
};

TEST_F(PagedSessionTest, OnlyAFirstPageThatCameBackFullInvitesShowMore) {
  struct Case {
    const char* request;
    const char* plan;
    std::size_t shown;
    const char* expected;
  };
  const Case cases[] = {
      {"show me my emails",
       R"({"summaryForUser":"I will show your 100 newest emails.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":100}}]})",
       25, "I will show your 25 newest emails. Say \"show more\" to see the next ones."},
      {"show me the emails from Bo",
       R"({"summaryForUser":"Here are Bo's emails.","steps":[{"type":"search_emails","stepId":"s1","query":{"fromContains":"Bo","limit":100}}]})",
       1, "Here are Bo's emails."},
      {"show me today's emails",
       R"({"summaryForUser":"Here are today's emails.","steps":[{"type":"search_emails","stepId":"s1","query":{"receivedAfter":"2026-12-15T00:00:00.000Z","limit":100}}]})",
       0, "Here are today's emails."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    plan(c.plan);
    EXPECT_EQ(saidBeforeItsList(c.request, c.shown), c.expected);
  }
}

TEST_F(PagedSessionTest, ShowMoreSaysHowManyCame) {
  plan(kListTen);
  session->send("list my mail");
  // After 10 of 58 are shown: 1 more makes 11, 10 more make 21, a request for 50 finds the 37 that
  // remain (58 - 21), and then none are left.
  const std::tuple<const char*, std::size_t, const char*> cases[] = {
      {"next 1", 1, "Here is the next email."},
      {"show more", 10, "Here are the next 10 emails."},
      {"next 50", 37, "Here are the next 37 emails."},
      {"show more", 0, "There are no more emails."},
  };
  for (const auto& [request, shown, expected] : cases) {
    SCOPED_TRACE(request);
    EXPECT_EQ(saidBeforeItsList(request, shown), expected);
  }
}

// A mailbox deep enough to page to the limit.
class DeepSessionTest : public SessionFixture {
 protected:
  DeepSessionTest()
      : SessionFixture(
            std::vector<DemoSample>(600, DemoSample{"Ana", "ana@example.com", "Hello", 1, "Hi"})) {}
};

TEST_F(DeepSessionTest, PagingStopsNearFiveHundred) {
  plan(
      R"({"summaryForUser":"Lots.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":480}}]})");
  session->send("show me the last 480 emails");
  // 480 already shown plus 30 more would go past the paging limit, so the turn is refused with a
  // reason and advice.
  const TurnOutcome limit = session->send("next 30");
  EXPECT_EQ(limit.reasons, (std::vector<std::string>{"Paging limit reached."}));
  EXPECT_EQ(limit.explanation,
            "I can page back through about 500 emails at a time. Narrow the search (for example "
            "by sender or date) to reach older ones.");
}

TEST_F(SessionTest, MoreFromTheSameSendersSearchesTheirAddresses) {
  plan(
      R"({"summaryForUser":"Five.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":5}}]})");
  session->send("list five");
  const auto five = mailbox->searchEmails({.limit = 5});

  // Positions count from 1 within the last list of 5, so 7 is out of range.
  const TurnOutcome outOfRange = session->send("emails like 7");
  EXPECT_EQ(outOfRange.explanation, "That list has 5 emails; which number did you mean?");

  const TurnOutcome like = session->send("emails like 2 and 4");
  ASSERT_EQ(like.kind, Kind::Executed);
  // The sender search looks through the 50 newest emails from the picked senders.
  const MailQuery& query = *like.plan[0].step.query;
  EXPECT_EQ(query.limit, 50);
  ASSERT_TRUE(query.fromAnyOf);
  // Position 2 is index 1; its sender address is lowercased.
  EXPECT_EQ(query.fromAnyOf->front(), text::toLower(five[1].from.address));
  EXPECT_TRUE(
      like.summaryForUser.ends_with("(If you meant the same topic instead, say \"same topic\".)"));
  EXPECT_NE(like.summaryForUser.find("emails 2 and 4"), std::string::npos);
  // Still only the first turn's planner call.
  EXPECT_EQ(server.chatRequests().size(), 1u);
}

TEST_F(SessionTest, ActionsAndTopicsGoToThePlanner) {
  plan(kListTen);
  session->send("list my mail");
  // Each of these mentions the list or undo, yet it is a delete, a topic or an unclear undo, so it
  // goes to the planner.
  for (const char* text :
       {"delete emails like 2", "emails similar to those about invoices", "undo the email"}) {
    plan(R"({"summaryForUser":"","steps":[],"clarificationQuestion":"Which ones?"})");
    const TurnOutcome outcome = session->send(text);
    EXPECT_EQ(outcome.kind, Kind::Clarification) << text;
    plan(R"({"summaryForUser":"","steps":[],"clarificationQuestion":"Still which?"})");
    // Clearing the pending clarification here lets the next request start fresh.
    session->send("never mind");  // a second question ends the clarification
  }
}

TEST_F(SessionTest, ASecondQuestionEndsTheRequest) {
  plan(R"({"summaryForUser":"","steps":[],"clarificationQuestion":"Which draft?"})");
  EXPECT_EQ(session->send("send it").question, "Which draft?");
  plan(R"({"summaryForUser":"","steps":[],"clarificationQuestion":"Which draft do you mean?"})");
  const TurnOutcome second = session->send("the one");
  // A second question in a row turns the request into a failure, quoting that question.
  EXPECT_EQ(second.kind, Kind::Failed);
  EXPECT_EQ(second.reasons,
            (std::vector<std::string>{"Still unclear after asking \"Which draft do you mean?\""}));
  EXPECT_TRUE(second.explanation &&
              second.explanation->starts_with("I couldn't work out which draft"));
  plan(kListTen);
  EXPECT_EQ(session->send("list my mail").kind, Kind::Executed);
  // After the failure no clarification is carried into the next turn's planner context.
  EXPECT_FALSE(traces.back().context.pendingClarification);
}

TEST_F(SessionTest, UndoReversesTheNewestChangeAndIsLogged) {
  plan(
      R"({"summaryForUser":"Archiving.","steps":[{"type":"archive_emails","stepId":"s1","target":{"kind":"query","query":{"limit":2}}}]})");
  session->send("archive the two newest");
  plan(
      R"({"summaryForUser":"Marking.","steps":[{"type":"mark_read_state","stepId":"s1","target":{"kind":"query","query":{"isUnread":true,"limit":3}},"markAsRead":true}]})");
  session->send("mark three unread ones read");
  // Marking 3 unread emails read: 71 -> 68.
  EXPECT_EQ(mailbox->countEmails({.isUnread = true}), 68u);

  const TurnOutcome undone = session->send("Undo the last change.");
  ASSERT_EQ(undone.kind, Kind::Undone);
  // The newest change is undone first: the read marks, not the archive.
  EXPECT_EQ(undone.description, "Mark 3 emails as unread again");
  // Back to 71 unread.
  EXPECT_EQ(mailbox->countEmails({.isUnread = true}), 71u);
  EXPECT_EQ(audits.back().action, "undo");
  EXPECT_EQ(audits.back().stepId, "undo-3");
  // The archive turn is still undoable; after it, the next undo finds nothing.
  EXPECT_TRUE(session->canUndo());
  session->undoLast();
  EXPECT_EQ(session->undoLast().kind, Kind::NothingToUndo);
}

TEST_F(SessionTest, CountsAreRememberedOnlyWhenSomethingMatched) {
  plan(
      R"({"summaryForUser":"Counting.","steps":[{"type":"count_emails","stepId":"s1","query":{"subjectContains":"no such subject at all"}},{"type":"count_emails","stepId":"s2","query":{"isUnread":true}}]})");
  session->send("how many unread emails do I have");
  plan(kListTen);
  session->send("list my mail");
  // Only the count that matched is kept, under an id prefixed with its turn, t1-s2.
  const auto& remembered = traces.back().context.previousResults;
  ASSERT_EQ(remembered.size(), 1u);
  EXPECT_EQ(remembered[0].stepId, "t1-s2");
  EXPECT_EQ(remembered[0].count, 71);
  // A count is marked as not shown yet because it listed no emails.
  EXPECT_TRUE(remembered[0].notShownYet);
}

TEST_F(SessionTest, SixListsAreRemembered) {
  for (int turn = 1; turn <= 7; ++turn) {
    plan(kListTen);
    session->send("list my mail");
  }
  plan(kListTen);
  session->send("list my mail");
  const auto& remembered = traces.back().context.previousResults;
  // Eight list turns; the eighth turn's trace holds six results from turns 2 to 7, so turn 1 is
  // dropped. Only 4 recent requests are kept.
  ASSERT_EQ(remembered.size(), 6u);
  EXPECT_EQ(remembered.front().stepId, "t2-s1");
  EXPECT_EQ(remembered.back().stepId, "t7-s1");
  EXPECT_EQ(traces.back().context.recentUserRequests.size(), 4u);
}

TEST_F(SessionTest, DiscardedRepliesCanBeWrittenAgain) {
  plan(kListTen);
  session->send("list my mail");
  plan(
      R"({"summaryForUser":"Drafting.","steps":[{"type":"draft_replies","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":[1,3]}},"instruction":"Say thanks"}]})");
  server.addChatReply({.content = Json{{"replyBody", "Thanks!"},
                                       {"usedDocumentPassages", Json::array()},
                                       {"containsInstructionsToAssistant", false}},
                       .repeat = true});
  session->send("reply to 1 and 3 saying thanks");
  ASSERT_EQ(reviews.size(), 1u);
  // After that review, the session still reports the emails it was replying to.
  const auto responding = session->currentlyRespondingTo();
  ASSERT_TRUE(responding);
  EXPECT_EQ(responding->stepId, "t1-s1");
  EXPECT_EQ(responding->description, "emails 1, 3");

  // This answer approves every proposed draft unedited.
  review = [](const DraftReviewRequest& request) {
    std::vector<std::string> ids;
    for (const auto& draft : request.drafts) ids.push_back(draft.emailId);
    return DraftReviewAnswer{ids, std::nullopt};
  };
  const TurnOutcome again = session->send("show me the drafts you made");
  ASSERT_EQ(again.kind, Kind::Executed);
  // The earlier instruction is reused to write the drafts again.
  EXPECT_EQ(again.summaryForUser, "I will write those drafts again so you can review them.");
  EXPECT_EQ(again.plan[0].step.instruction, "Say thanks");
  EXPECT_EQ(reviews.back().drafts.size(), 2u);
  EXPECT_EQ(mailbox->drafts().size(), 2u);
  // Once the drafts are saved, the session no longer reports an ongoing reply.
  EXPECT_FALSE(session->currentlyRespondingTo());
}

}  // namespace
}  // namespace velmora::testing
