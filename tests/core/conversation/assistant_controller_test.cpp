/*
 * Tests the assistant controller end to end: a real HTTP client talks to a fake model server, mail
 * comes from a demo mailbox, and time is fixed. The fixture builds the controller and subscribes
 * to its state. It answers each pending confirmation or draft-review card once, from a detached
 * thread, using answer functions that a test can replace. Each test queues scripted chat replies
 * on the server, sends text, waits until idle, then reads the snapshot's items, connection line or
 * log. The default confirmation approves at most two of the listed emails, so archive turns report
 * 2 emails rather than 3.
 */
#include "core/conversation/assistant_controller.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "ai/ollama_client.hpp"
#include "core/planning/planner.hpp"
#include "core/planning/planner_context_block.hpp"
#include "core/planning/planner_response.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::testing {
namespace {

// Answers each card the moment it appears, as the test decides.
class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    // The model list is set before start(), so the connection check in initialize() can find the
    // model. start(false) sends no warm-up, so chatRequests() holds only a turn's own calls unless
    // a test restarts with warm-up.
    server.setModels({"gpt-oss:20b"});
    mailbox = std::make_shared<DemoMailbox>(clock);
    start(false);
  }
  // The listener captures this, so it is detached before the fixture's members are destroyed.
  ~ControllerTest() override { unsubscribe(); }

  void start(bool warmUpModel) {
    // Restarting drops the old controller's listener first; the answered set is kept as it is.
    if (unsubscribe) unsubscribe();
    // The controller gets its own FixedClock seeded from the fixture clock's current time. The
    // client's sleep hook does nothing, so any wait it asks for returns at once.
    controller = std::make_unique<AssistantController>(AssistantControllerOptions{
        .llm = std::make_shared<ai::OllamaClient>(
            std::make_shared<net::CurlHttpClient>(),
            ai::OllamaOptions{.baseUrl = server.baseUrl(), .sleep = [](auto) {}}),
        .mailProvider = mailbox,
        .timeZone = "UTC",
        .warmUpModel = warmUpModel,
        .clock = std::make_shared<time::FixedClock>(clock.now())});
    unsubscribe = controller->subscribe([this](const auto& state) { onChange(*state); });
  }

  void waitForChatRequests(std::size_t count) const {
    // Polls every 5 ms with no timeout; if a request never arrives, the test hangs here.
    while (server.chatRequests().size() < count) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Listeners run on whichever thread changed the state, several at once.
  void onChange(const ControllerState& state) {
    // Listeners can run at the same time, so the lock and the answered set make sure each pending
    // card is answered only once, even if later snapshots still show it as pending.
    std::lock_guard lock(answeredMutex);
    for (const ChatItem& item : state.items) {
      if (item.status != "pending" || answered.contains(item.id)) continue;
      answered.insert(item.id);
      const int id = item.id;
      if (item.kind == "confirmation") {
        // With confirmAnswer null the card is still marked answered but never answered, so it
        // stays waiting; CancelDeclinesTheWaitingCard relies on this.
        if (!confirmAnswer) continue;
        const ConfirmationAnswer answer = confirmAnswer(*item.card);
        // Answering from a detached thread lets the listener return before the controller acts on
        // the answer.
        std::thread([this, id, answer] { controller->answerConfirmation(id, answer); }).detach();
      } else if (item.kind == "drafts") {
        // With no draftAnswer set, an empty answer is sent.
        const DraftReviewAnswer answer =
            draftAnswer ? draftAnswer(item.drafts) : DraftReviewAnswer{};
        std::thread([this, id, answer] { controller->answerDraftReview(id, answer); }).detach();
      }
    }
  }

  void turn(const std::string& text, const std::string& planJson) {
    // Queues exactly one reply without repeat, so a turn that makes a second model call gets
    // nothing scripted for it.
    server.addChatReply({.content = Json::parse(planJson)});
    // ASSERT_TRUE in a void helper only leaves the helper; the calling test goes on.
    ASSERT_TRUE(controller->send(text));
    controller->waitUntilIdle();
  }

  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    const auto state = controller->getSnapshot();
    for (const ChatItem& item : state->items) out.push_back(item.kind);
    return out;
  }
  // A copy: the snapshot it comes from may be replaced at any time.
  ChatItem last(const std::string& kind) const {
    const auto state = controller->getSnapshot();
    // Searching from the back finds the newest item of that kind.
    const auto found = std::find_if(state->items.rbegin(), state->items.rend(),
                                    [&](const ChatItem& i) { return i.kind == kind; });
    // Throwing fails the calling test when the kind never appeared, instead of returning an empty
    // item.
    if (found == state->items.rend()) throw std::runtime_error("no " + kind + " item was shown");
    return *found;
  }

  time::FixedClock clock{*time::parseIso("2026-12-15T09:30:00.000Z")};
  fakes::FakeModelServer server;
  std::shared_ptr<DemoMailbox> mailbox;
  std::unique_ptr<AssistantController> controller;
  std::function<void()> unsubscribe;
  std::mutex answeredMutex;
  std::set<int> answered;
  std::function<DraftReviewAnswer(const std::vector<DraftProposal>&)> draftAnswer;
  // For a card listing three emails, ids is cut to the first two, giving {true, [first, second]};
  // that is why results read "Archived 2 emails."
  std::function<ConfirmationAnswer(const ConfirmationRequest&)> confirmAnswer =
      [](const ConfirmationRequest& card) {
        std::vector<std::string> ids;
        for (const auto& line : card.emails) ids.push_back(line.id);
        if (ids.size() > 2) ids.resize(2);
        return ConfirmationAnswer{true, ids};
      };
};

// The plan targets the three newest INBOX emails; the default answer then keeps two of them.
constexpr const char* kArchiveThree =
    R"({"summaryForUser":"I'll archive them.","steps":[{"type":"archive_emails","stepId":"s1","target":{"kind":"query","query":{"label":"INBOX","limit":3}}}]})";

TEST_F(ControllerTest, ATurnBecomesItemsInOrder) {
  // A whitespace-only message is refused and adds no item.
  EXPECT_FALSE(controller->send("   "));
  EXPECT_TRUE(controller->getSnapshot()->items.empty());
  turn("archive the three newest", kArchiveThree);
  EXPECT_EQ(kinds(),
            (std::vector<std::string>{"user", "assistant", "confirmation", "result", "undo"}));
  // The reference binds to the returned copy, which lives until the end of the test body.
  const ChatItem& card = last("confirmation");
  EXPECT_EQ(card.status, "approved");
  EXPECT_EQ(card.selectedCount, 2u);
  EXPECT_EQ(last("result").report->message, "Archived 2 emails.");
  EXPECT_FALSE(controller->getSnapshot()->busy);
  std::vector<int> ids;
  const auto state = controller->getSnapshot();
  for (const ChatItem& item : state->items) ids.push_back(item.id);
  // Item ids increase in display order.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST_F(ControllerTest, DecliningShowsNoWorkingLineAndChangesNothing) {
  confirmAnswer = [](const ConfirmationRequest&) {
    return ConfirmationAnswer{false, std::nullopt};
  };
  turn("archive the three newest", kArchiveThree);
  EXPECT_EQ(last("confirmation").status, "declined");
  EXPECT_EQ(last("result").report->message, "You declined; nothing was changed.");
  // Nothing was changed, so 96 is the INBOX count the demo mailbox starts with.
  EXPECT_EQ(mailbox->countEmails({.label = "INBOX"}), 96u);
  const auto items = kinds();
  EXPECT_EQ(std::count(items.begin(), items.end(), "undo"), 0);
}

TEST_F(ControllerTest, UndoMovesThroughTheTurnsNewestFirst) {
  // Two turns each archive 2 emails: 96 -> 94 -> 92.
  turn("archive the three newest", kArchiveThree);
  turn("archive three more", kArchiveThree);
  ASSERT_TRUE(controller->undo());
  controller->waitUntilIdle();
  EXPECT_EQ(last("assistant").text,
            "Done. Put 2 emails back as they were before archiving (2 of 2).");
  EXPECT_EQ(last("undo").status, "used");
  // Undoing the newest turn puts 2 back: 92 -> 94.
  EXPECT_EQ(mailbox->countEmails({.label = "INBOX"}), 94u);
  ASSERT_TRUE(controller->undo());
  controller->waitUntilIdle();
  // Both turns are undone by now, so this third undo finds nothing left.
  ASSERT_TRUE(controller->undo());
  controller->waitUntilIdle();
  EXPECT_EQ(last("assistant").text, "There is nothing to undo.");
}

TEST_F(ControllerTest, FailuresAndQuestionsBecomeAssistantItems) {
  turn("do something odd",
       R"({"summaryForUser":"","steps":[],"clarificationQuestion":"Which emails do you mean?"})");
  EXPECT_EQ(last("assistant").text, "Which emails do you mean?");
  // repeat keeps the 500 reply for every later call, so any retry also fails.
  server.addChatReply({.status = 500, .rawBody = "down", .repeat = true});
  ASSERT_TRUE(controller->send("list my mail"));
  controller->waitUntilIdle();
  const ChatItem& failure = last("assistant");
  EXPECT_EQ(failure.tone, "error");
  EXPECT_EQ(failure.text, "Your AI server answered with an error, so I did nothing.");
  EXPECT_TRUE(failure.details &&
              failure.details->front().starts_with("Ollama request failed (500)"));
}

// Rephrasing cannot mend a failed call, so the sentence says what failed; a rejected plan keeps
// asking for other words.
TEST_F(ControllerTest, AFailedModelCallIsToldApartFromARejectedPlan) {
  // A body that is not JSON counts as an unreadable answer, not as a rejected plan.
  server.addChatReply({.rawBody = "<html>proxy error</html>"});
  ASSERT_TRUE(controller->send("list my mail"));
  controller->waitUntilIdle();
  EXPECT_EQ(last("assistant").text,
            "Your AI server sent an answer I could not read, so I did nothing.");

  // "fly" is no known step type, so the plan is rejected; repeat serves the same reply to any
  // further planner call.
  server.addChatReply({.content = Json::parse(R"({"summaryForUser":"","steps":[{"type":"fly"}]})"),
                       .repeat = true});
  ASSERT_TRUE(controller->send("list my mail"));
  controller->waitUntilIdle();
  EXPECT_EQ(last("assistant").text,
            "I could not turn that into a safe plan, so I did nothing. Could you rephrase it?");
}

TEST_F(ControllerTest, CancelEndsAWaitingModelCallAtOnceAndChangesNothing) {
  // Returns false while no work runs.
  EXPECT_FALSE(controller->cancel());  // nothing runs
  server.addChatReply({.content = "late", .delay = std::chrono::seconds(60)});
  ASSERT_TRUE(controller->send("archive the three newest"));
  while (server.chatRequests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(controller->cancel());
  controller->waitUntilIdle();
  EXPECT_EQ(last("assistant").text, "Stopped. Nothing was changed.");
  EXPECT_FALSE(controller->getSnapshot()->busy);
  // No confirmation or result item appears, since the plan never arrived.
  EXPECT_EQ(kinds(), (std::vector<std::string>{"user", "assistant"}));

  turn("archive the three newest", kArchiveThree);  // the session goes on
  EXPECT_EQ(last("result").report->message, "Archived 2 emails.");
}

TEST_F(ControllerTest, CancelDeclinesTheWaitingCard) {
  // With no answer the card stays pending until cancel declines it.
  confirmAnswer = nullptr;  // nobody answers
  server.addChatReply({.content = Json::parse(kArchiveThree)});
  ASSERT_TRUE(controller->send("archive the three newest"));
  while (true) {
    const auto items = controller->getSnapshot()->items;
    if (std::any_of(items.begin(), items.end(),
                    [](const ChatItem& i) { return i.kind == "confirmation"; })) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(controller->cancel());
  controller->waitUntilIdle();
  EXPECT_EQ(last("confirmation").status, "declined");
  EXPECT_EQ(last("assistant").text, "Stopped. Nothing was changed.");
  // Declining through cancel leaves the starting INBOX count of 96.
  EXPECT_EQ(mailbox->countEmails({.label = "INBOX"}), 96u);
  EXPECT_FALSE(controller->getSnapshot()->busy);
}

// The summary's model call ends with the stop; that is no failure of its own to report.
TEST_F(ControllerTest, CancelDuringASummarySaysOnlyThatItStopped) {
  // Replies are chosen by matching the request text: the planner call matches "summarize", and the
  // summary call matches "\"emails\"" and is delayed 60 s.
  server.addChatReply(
      {.content = Json::parse(
           R"({"summaryForUser":"Here.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":2}},{"type":"summarize_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1"}}]})"),
       .match = "summarize"});
  server.addChatReply(
      {.content = "late", .delay = std::chrono::seconds(60), .match = "\"emails\""});
  ASSERT_TRUE(controller->send("summarize my two newest emails"));
  // Two requests means the planner has answered and the summary call is waiting.
  waitForChatRequests(2);
  ASSERT_TRUE(controller->cancel());
  controller->waitUntilIdle();
  // Only the planner's assistant line and the stop line appear; the stopped summary adds no error
  // item.
  EXPECT_EQ(kinds(), (std::vector<std::string>{"user", "assistant", "assistant"}));
  EXPECT_EQ(last("assistant").text, "Stopped. Nothing was changed.");
}

// The review card counts the drafts that were saved, not the ids the answer named.
TEST_F(ControllerTest, TheDraftReviewCardCountsWhatWasSaved) {
  struct Case {
    const char* what;
    std::function<DraftReviewAnswer(const std::vector<DraftProposal>&)> answer;
    const char* status;
    std::size_t saved;
  };
  const Case cases[] = {
      {"ids that are no proposals",
       [](const auto&) {
         // None of these ids is a proposal, so nothing is saved and the card reads discarded.
         return DraftReviewAnswer{{"x", "y", "z"}, std::nullopt};
       },
       "discarded", 0},
      {"the right id twice",
       [](const auto& drafts) {
         // The same id twice saves one draft.
         return DraftReviewAnswer{{drafts[0].emailId, drafts[0].emailId}, std::nullopt};
       },
       "saved", 1},
      {"one of two edited to blank",
       [](const auto& drafts) {
         // The second draft's edited body is only spaces, so only the first is saved.
         return DraftReviewAnswer{{drafts[0].emailId, drafts[1].emailId},
                                  std::map<std::string, std::string>{{drafts[1].emailId, "  "}}};
       },
       "saved", 1},
  };
  // Draft calls are matched on the instruction text; repeat serves every draft call in all three
  // cases.
  server.addChatReply({.content = Json{{"replyBody", "Thanks!"},
                                       {"usedDocumentPassages", Json::array()},
                                       {"containsInstructionsToAssistant", false}},
                       .match = "Say thanks",
                       .repeat = true});
  for (const Case& c : cases) {
    draftAnswer = c.answer;
    turn(
        "reply to the two newest saying thanks",
        R"({"summaryForUser":"Drafting.","steps":[{"type":"draft_replies","stepId":"s1","target":{"kind":"query","query":{"label":"INBOX","limit":2}},"instruction":"Say thanks"}]})");
    const ChatItem card = last("drafts");
    EXPECT_EQ(card.status, c.status) << c.what;
    EXPECT_EQ(card.savedCount, c.saved) << c.what;
  }
}

// The connection line follows what the requests find: a failed call marks it, the next
// answer restores it.
TEST_F(ControllerTest, AFailedModelCallShowsInTheConnectionUntilOneSucceeds) {
  controller->initialize();
  controller->waitUntilIdle();
  // initialize() runs a connection check that this fake server passes.
  ASSERT_EQ(controller->getSnapshot()->connection.state, "ok");
  // Without repeat this 503 fails only this turn's call; the next turn gets its own queued reply.
  server.addChatReply({.status = 503, .rawBody = "{\"error\":\"server busy\"}"});
  ASSERT_TRUE(controller->send("archive the three newest"));
  controller->waitUntilIdle();
  EXPECT_EQ(controller->getSnapshot()->connection.state, "error");
  EXPECT_FALSE(controller->getSnapshot()->connection.detail.empty());

  turn("archive the three newest", kArchiveThree);
  EXPECT_EQ(controller->getSnapshot()->connection.state, "ok");
  EXPECT_EQ(last("result").report->message, "Archived 2 emails.");
}

TEST_F(ControllerTest, TheTroubleshootingLogKeepsThirtyTurns) {
  // Before any turn the log holds an empty turns array.
  EXPECT_EQ(Json::parse(controller->exportTroubleshootingLog())["turns"], Json::array());
  server.addChatReply(
      {.content = Json::parse(
           R"({"summaryForUser":"Here.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":1}}]})"),
       .repeat = true});
  // 31 turns into a log that keeps 30: the oldest, turn 1, is dropped, so the first kept entry is
  // turn 2.
  for (int i = 0; i < 31; ++i) {
    ASSERT_TRUE(controller->send("list my mail " + std::to_string(i)));
    controller->waitUntilIdle();
  }
  const Json log = Json::parse(controller->exportTroubleshootingLog());
  EXPECT_EQ(log["app"], "Velmora");
  EXPECT_EQ(log["aiProvider"], "ollama");
  EXPECT_EQ(log["emailTextGoesTo"], "user-own-server");
  ASSERT_EQ(log["turns"].size(), 30u);
  EXPECT_EQ(log["turns"][0]["turn"], 2);
  EXPECT_EQ(log["turns"][0]["outcome"]["kind"], "plan");
}

TEST_F(ControllerTest, DocumentsAreAddedOrRefusedWithASentence) {
  // The text file is accepted, and the character count is shown with a thousands separator; the
  // PDF whose bytes are not a PDF is refused.
  controller->addFiles({{"prices.txt", std::string(12345, 'a')}, {"scan.pdf", "not a pdf"}});
  EXPECT_EQ(controller->getSnapshot()->documents, (std::vector<std::string>{"prices.txt"}));
  const auto state = controller->getSnapshot();
  const ChatItems& items = state->items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text,
            "Added \"prices.txt\" (12,345 characters of text). I can base reply drafts on it: for "
            "example, \"reply to John using prices.txt\".");
  // The refusal is the second item, with a warning tone.
  EXPECT_EQ(items[1].tone, "warning");
  controller->removeDocument("prices.txt");
  EXPECT_TRUE(controller->getSnapshot()->documents.empty());
}

// The server reads the planner's instructions before the first request needs them; a warm-up
// still running when the person stops or leaves is ended at once.
TEST_F(ControllerTest, TheWarmUpSendsThePlannerInstructionsAndEndsWhenStopped) {
  const std::vector<std::pair<const char*, std::function<void(AssistantController&)>>> stops = {
      {"cancel", [](AssistantController& c) { EXPECT_FALSE(c.cancel()); }},
      {"end of input", [](AssistantController& c) { c.stopBackgroundWork(); }}};
  for (const auto& [name, stop] : stops) {
    SCOPED_TRACE(name);
    const std::size_t before = server.chatRequests().size();
    // The warm-up reply is held for 60 s, so only stopping it lets waitUntilIdle return sooner.
    server.addChatReply(
        {.content = Json::object(), .delay = std::chrono::seconds(60), .warmUp = true});
    start(true);
    controller->initialize();
    waitForChatRequests(before + 1);
    const Json warmUp = server.chatRequests().back().json;
    // The warm-up sends one system message holding the planner's stable prefix, with the planner's
    // response schema as format.
    ASSERT_EQ(warmUp["messages"].size(), 1u);
    EXPECT_EQ(warmUp["messages"][0]["role"], "system");
    EXPECT_EQ(warmUp["messages"][0]["content"], plannerStablePrefix());
    EXPECT_EQ(warmUp["format"], plannerResponseSchema());
    const auto stopped = std::chrono::steady_clock::now();
    stop(*controller);
    controller->waitUntilIdle();
    // Ending well under the 60 s delay shows the stop cut the warm-up short.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(30));
  }
  turn("archive the three newest", kArchiveThree);
  const std::string planner = server.chatRequests().back().json["messages"][0]["content"];
  // A real planner call starts with the same prefix that was warmed.
  EXPECT_TRUE(planner.starts_with(plannerStablePrefix()));
}

// A server that keeps one prompt loses the instructions to a summary call, so they are read
// again after that turn; a turn that only planned leaves them in place.
TEST_F(ControllerTest, TheInstructionsAreWarmedAgainAfterATurnThatDisplacedThem) {
  // Restarting with warm-up on; initialize() then sends the first warm-up.
  start(true);
  controller->initialize();
  waitForChatRequests(1);  // the first warm-up
  controller->waitUntilIdle();
  server.addChatReply(
      {.content = Json::parse(
           R"({"summaryForUser":"Here.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":2}},{"type":"summarize_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1"}}]})"),
       .match = "summarize"});
  server.addChatReply({.content = Json::parse(R"({"overallSummary":"Two emails.","emails":[]})"),
                       .match = "\"emails\""});
  // A warm-up is recognised as a request with a single message that equals the planner's stable
  // prefix.
  const auto warmUps = [this] {
    const auto requests = server.chatRequests();
    return std::count_if(requests.begin(), requests.end(), [](const auto& request) {
      return request.json["messages"].size() == 1u &&
             request.json["messages"][0]["content"] == plannerStablePrefix();
    });
  };
  ASSERT_TRUE(controller->send("summarize my two newest emails"));
  // Four requests: warm-up, planner, summary, then warm-up again, because the summary call
  // displaced the instructions.
  waitForChatRequests(4);  // warm-up, planner, summary, warm-up again
  controller->waitUntilIdle();
  EXPECT_EQ(last("summary").result->overallSummary, "Two emails.");
  EXPECT_EQ(warmUps(), 2);

  turn("archive the three newest", kArchiveThree);
  // A turn that only planned adds no warm-up.
  EXPECT_EQ(warmUps(), 2);
}

// What the model does shows beside the working line while a call runs, and leaves with it.
TEST_F(ControllerTest, TheWorkingLineTellsWhatTheModelIsDoing) {
  std::mutex seenMutex;
  std::set<std::string> seen;
  // This listener keeps its own lock because listeners can run concurrently.
  const auto stopWatching = controller->subscribe([&](const auto& state) {
    for (const ChatItem& item : state->items) {
      if (item.kind != "working" || !item.progress) continue;
      std::lock_guard lock(seenMutex);
      seen.insert(*item.progress);
    }
  });
  // The 1600 ms delay keeps the call running past one second, so the elapsed "(1 s)" form appears.
  server.addChatReply(
      {.content = Json::parse(kArchiveThree), .delay = std::chrono::milliseconds(1600)});
  ASSERT_TRUE(controller->send("archive the three newest"));
  controller->waitUntilIdle();
  // Unsubscribed before seen and its mutex, which the listener captures by reference, leave scope.
  stopWatching();
  EXPECT_TRUE(seen.contains("Your AI is reading the request"));
  EXPECT_TRUE(seen.contains("Your AI is reading the request (1 s)"));
  // The working item is gone once the turn ends.
  EXPECT_EQ(kinds(),
            (std::vector<std::string>{"user", "assistant", "confirmation", "result", "undo"}));
}

TEST_F(ControllerTest, InitializeReportsTheConnection) {
  controller->initialize();
  controller->waitUntilIdle();
  // initialize() fills the connection state and a detail that names the model the server listed.
  EXPECT_EQ(controller->getSnapshot()->connection.state, "ok");
  EXPECT_EQ(controller->getSnapshot()->connection.detail,
            "Connected. Model \"gpt-oss:20b\" is available.");
}

}  // namespace
}  // namespace velmora::testing
