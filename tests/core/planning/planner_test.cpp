/*
 * Drives planRequest end to end against a fake model server over real HTTP, checking how it
 * retries, repairs and gives up. Each test queues replies, calls plan with a context that has just
 * shown five emails, then inspects the outcome and the messages sent on each call. A rejected
 * answer is fed back as an assistant message followed by a user message with the reasons, so each
 * later call carries every earlier exchange; three rejected answers end in failure, and some
 * requests are answered without any model call.
 */
#include "core/planning/planner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ai/ollama_client.hpp"
#include "core/planning/planner_instructions.hpp"
#include "core/planning/planner_response.hpp"
#include "net/curl_http_client.hpp"
#include "tests/core/planning/guard_test_support.hpp"
#include "tests/core/planning/planner_test_support.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora {
namespace {

using fakes::FakeModelServer;
using testing_support::json;
using Kind = PlannerOutcome::Kind;
using Message = std::pair<std::string, std::string>;  // role, text

// A conversation that has just shown five emails.
PlannerContext afterFiveShown() {
  PlannerContext context = testing_support::emptyContext();
  context.previousResults = {
      {.stepId = "t1-s1", .description = "I will show your last 5 emails.", .count = 5}};
  // Receipts is the only listed label, which the label deletion test names directly.
  context.existingLabelNames = {{"Receipts"}};
  return context;
}

class PlannerTest : public ::testing::Test {
 protected:
  // Replies are queued in call order, one per model call.
  void reply(Json content) { server.addChatReply({.content = std::move(content)}); }

  // Defaults to afterFiveShown so that position picks have list t1-s1 to point at.
  PlannerOutcome plan(std::string_view request, const PlannerContext& context = afterFiveShown()) {
    return planRequest(request, ollama, context);
  }

  // The messages of the n-th model call, as role and text.
  std::vector<std::pair<std::string, std::string>> sentMessages(std::size_t call) const {
    std::vector<std::pair<std::string, std::string>> messages;
    const auto requests = server.chatRequests();
    for (const Json& message : requests.at(call).json["messages"]) {
      messages.emplace_back(message["role"], message["content"]);
    }
    return messages;
  }

  FakeModelServer server;
  // The sleep hook returns at once, so any wait the client asks for costs nothing in tests.
  ai::OllamaClient ollama{
      std::make_shared<net::CurlHttpClient>(),
      ai::OllamaOptions{.baseUrl = server.baseUrl(), .sleep = [](std::chrono::milliseconds) {}}};
};

// Archives positions 2 and 4 of the five shown emails; the valid answer several tests end on.
const Json kArchiveTwoAndFour = json(R"({"summaryForUser":"I will archive emails 2 and 4.",
  "steps":[{"type":"archive_emails","stepId":"s1",
            "target":{"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":[2,4]}}}]})");

TEST_F(PlannerTest, ARejectedPlanIsSentBackAfterTheModelsOwnAnswer) {
  const Json twoErrors = json(R"({"summaryForUser":"I will show them.","steps":[
    {"type":"search_emails","stepId":"s1","query":{"limit":501}},
    {"type":"archive_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s9"}}]})");
  const Json noSteps = json(R"({"summaryForUser":"","steps":"none"})");
  // The first answer fails validation twice over, the second fails the schema because steps is a
  // string, and the third is valid, so the plan arrives on attempt 3.
  reply(twoErrors);
  reply(noSteps);
  reply(kArchiveTwoAndFour);

  const PlannerOutcome outcome = plan("archive 2 and 4 of the 501");
  EXPECT_EQ(outcome.kind, Kind::Plan);
  EXPECT_EQ(outcome.attempts, 3);
  EXPECT_EQ(outcome.summaryForUser, "I will archive emails 2 and 4.");
  ASSERT_EQ(outcome.steps.size(), 1u);
  EXPECT_EQ(outcome.steps[0].step.type, StepType::ArchiveEmails);
  // The archive step comes back marked as needing confirmation.
  EXPECT_TRUE(outcome.steps[0].requiresConfirmation);

  const auto first = sentMessages(0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].first, "system");
  // The system message is the instructions then the context block, and the response schema goes in
  // the request's format member.
  EXPECT_TRUE(first[0].second.starts_with(std::string(plannerInstructions()) + "\n\nCONTEXT\n"));
  EXPECT_EQ(first[1], Message("user", "archive 2 and 4 of the 501"));
  EXPECT_EQ(server.chatRequests()[0].json["format"], plannerResponseSchema());

  const auto third = sentMessages(2);
  // By the third call the history holds system, user and two pairs of rejected answer and reasons,
  // six messages in all.
  ASSERT_EQ(third.size(), 6u);
  // The model's own answer is echoed back as compact JSON before its reasons.
  EXPECT_EQ(third[2], Message("assistant", twoErrors.dump()));
  EXPECT_EQ(third[3].second,
            "That plan was rejected for these reasons:\n"
            "- Step \"s1\" requests 501 emails; the limit is 500.\n"
            "- Step \"s2\" references \"s9\", which is not an earlier step that produces emails.\n"
            "Return a corrected plan as JSON.");
  EXPECT_EQ(third[4], Message("assistant", noSteps.dump()));
  // A schema problem is listed in its path form, unlike the worded validation reasons above.
  EXPECT_EQ(third[5].second,
            "That plan was rejected for these reasons:\n"
            "- steps: Array must contain at least 1 element(s)\n"
            "Return a corrected plan as JSON.");
}

TEST_F(PlannerTest, AQuestionAnsweredByPositionsBecomesThePositionsMessage) {
  // A question asked when the request is plain numbers after a numbered list is refused; the retry
  // spells out the exact target, positions 2 and 4 of t1-s1.
  reply(json(R"({"summaryForUser":"","steps":[],"clarificationQuestion":" Which emails? "})"));
  reply(kArchiveTwoAndFour);

  const PlannerOutcome outcome = plan("archive 2 and 4");
  EXPECT_EQ(outcome.kind, Kind::Plan);
  EXPECT_EQ(outcome.attempts, 2);
  const auto second = sentMessages(1);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[3].second,
            "Do not ask a question. After a numbered list, the user's numbers are positions in "
            "that list: they mean exactly emails 2, 4 of \"t1-s1\". Plan the action they asked for "
            "with the target {\"kind\":\"resultOfStep\",\"stepId\":\"t1-s1\",\"pick\":"
            "{\"positions\":[2,4]}}. Return the plan as JSON.");
}

// When the request holds an email address, a question is sent back with the same repair twice, and
// the third answer's question is accepted.
TEST_F(PlannerTest, AnAddressWithAQuestionIsSentBackTwiceThenTheQuestionStands) {
  for (int i = 0; i < 3; ++i) {
    reply(json(R"({"summaryForUser":"","steps":[],"clarificationQuestion":"Copy this text?"})"));
  }
  const PlannerOutcome outcome = plan("email bob@example.com that lunch moved to noon");
  EXPECT_EQ(outcome.kind, Kind::Clarification);
  EXPECT_EQ(outcome.question, "Copy this text?");
  ASSERT_EQ(server.chatRequests().size(), 3u);
  const auto third = sentMessages(2);
  ASSERT_EQ(third.size(), 6u);
  // Both repair messages, at positions 3 and 5, carry the same text.
  for (const std::size_t repair : {3u, 5u}) {
    EXPECT_EQ(third[repair].second,
              "Do not ask a question and do not offer text to copy and paste. The user gave an "
              "address and asked for an email: return ONE draft_new_email step (to: the address "
              "they typed, instruction: what they asked it to say, details: the emails they want "
              "details from, if any). It only creates a draft for them to review. Return the "
              "corrected plan as JSON.");
  }
}

TEST_F(PlannerTest, AnEmailToNobodyInParticularAsksForTheAddress) {
  // A request to write to a name with no address, answered with no steps, becomes a fixed question
  // asking for the address, with no other outcome member set.
  reply(json(R"({"summaryForUser":"","steps":[]})"));
  const PlannerOutcome outcome = plan("write an email to John saying hi");
  EXPECT_EQ(outcome, (PlannerOutcome{.kind = Kind::Clarification,
                                     .question = "What email address should I send it to?"}));
}

TEST_F(PlannerTest, ThreeRejectionsFailWithTheLastReasons) {
  reply(json(R"({"summaryForUser":"x","steps":[{"type":"search_emails","stepId":"s1"}]})"));
  reply(json(R"({"summaryForUser":"x","steps":[{"type":"explode","stepId":"s1"}]})"));
  reply(json(R"({"summaryForUser":5,"steps":[{"type":"trash_emails","stepId":"s1",
    "target":{"kind":"query","query":{"limit":"all","fromContains":7}}}]})"));
  const PlannerOutcome outcome = plan("delete everything from 7");
  EXPECT_EQ(outcome.kind, Kind::Failed);
  EXPECT_EQ(outcome.attempts, 3);
  EXPECT_EQ(outcome.reasons,
            (std::vector<std::string>{
                "steps.0.target.query.fromContains: Expected string, received number",
                "steps.0.target.query.limit: Expected number, received string"}));
}

// The first answer is rejected for having no steps, and the HTTP 400 on the second call ends
// planning at once with the client's error as the only reason, so no third call is made.
TEST_F(PlannerTest, AFailingModelCallEndsAtOnce) {
  reply(json(R"({"summaryForUser":"x","steps":[]})"));
  server.addChatReply({.status = 400, .rawBody = "bad request"});
  const PlannerOutcome outcome = plan("show me the newest");
  EXPECT_EQ(outcome, (PlannerOutcome{.kind = Kind::Failed,
                                     .reasons = {"Ollama request failed (400): bad request"},
                                     .modelFailure = ai::ModelCallError::Cause::ErrorStatus,
                                     .attempts = 2}));
  EXPECT_EQ(server.chatRequests().size(), 2u);
}

TEST_F(PlannerTest, DeletingANamedLabelAsksNoModel) {
  // A label named in the request, matched case aside, is deleted by a plan built without the
  // model, attempts 0, and the summary adds the condition that it holds no emails.
  const PlannerOutcome outcome = plan("please delete the label receipts");
  EXPECT_EQ(outcome.kind, Kind::Plan);
  EXPECT_EQ(outcome.attempts, 0);
  EXPECT_EQ(outcome.summaryForUser, "I will delete the label \"Receipts\" if it has no emails.");
  ASSERT_EQ(outcome.steps.size(), 1u);
  EXPECT_EQ(outcome.steps[0].step.labelName, "Receipts");
  EXPECT_TRUE(server.chatRequests().empty());
}

TEST_F(PlannerTest, GuardedPlansCarryTheirRewordedSummary) {
  reply(json(R"({"summaryForUser":"I will show your 500 newest emails.",
    "steps":[{"type":"search_emails","stepId":"s1","query":{"limit":500,"isUnread":false}}]})"));
  // With no number in the request, the 500 limit is capped to 25 and the summary reworded to
  // match; isUnread false is also dropped because the wording never says read.
  const PlannerOutcome capped = plan("show me all emails");
  EXPECT_EQ(capped.summaryForUser, "I will show your 25 newest emails.");
  EXPECT_TRUE(capped.searchesCapped);
  ASSERT_EQ(capped.steps.size(), 1u);
  EXPECT_EQ(capped.steps[0].step.query->limit, 25);
  EXPECT_FALSE(capped.steps[0].step.query->isUnread);

  // A question turns the search into a summary of the shown list t1-s1, with the request as the
  // instruction.
  reply(json(R"({"summaryForUser":"I will search for quotes.",
    "steps":[{"type":"search_emails","stepId":"s1","query":{"text":"$","limit":5}}]})"));
  const PlannerOutcome answered = plan("How much did they quote me?");
  EXPECT_EQ(answered.summaryForUser, "I will read those emails to answer your question.");
  ASSERT_EQ(answered.steps.size(), 1u);
  EXPECT_EQ(answered.steps[0].step.type, StepType::SummarizeEmails);
  EXPECT_EQ(answered.steps[0].step.instruction, "How much did they quote me?");
  EXPECT_EQ(answered.steps[0].step.target->stepId, "t1-s1");
}

// Oversized and malformed answers: 4000 filing steps, a million-character summary with steps that
// are not objects, and 2000 show steps each pointing at the next; each must end as reasons and the
// outcome must hold no steps.
TEST_F(PlannerTest, HostileRepliesEndAsReasonsNeverAsAPlan) {
  Json filing = Json::array();
  Json circle = Json::array();
  constexpr int kThousands = 2000;
  // Each pair searches Receipts by text and moves that search's result into Receipts.
  for (int i = 0; i < kThousands; ++i) {
    const std::string id = fmt::format("s{}", i);
    filing.push_back(
        {{"type", "search_emails"},
         {"stepId", id},
         {"query", {{"text", std::to_string(i)}, {"label", "Receipts"}, {"limit", 5}}}});
    filing.push_back({{"type", "move_emails"},
                      {"stepId", fmt::format("m{}", i)},
                      {"target", {{"kind", "resultOfStep"}, {"stepId", id}}},
                      {"destinationLabel", "Receipts"}});
    // The modulo makes the last show step point back at s0, closing the cycle.
    circle.push_back(
        {{"type", "show_emails"},
         {"stepId", id},
         {"target",
          {{"kind", "resultOfStep"}, {"stepId", fmt::format("s{}", (i + 1) % kThousands)}}}});
  }
  // The rejected replies go back to the model whole; a server that tells no context limit takes
  // them.
  server.setModelInfo(std::nullopt);
  reply(Json{{"summaryForUser", "x"}, {"steps", filing}});
  reply(Json{{"summaryForUser", std::string(1'000'000, 'a')}, {"steps", {1, "two", nullptr}}});
  reply(Json{{"summaryForUser", 5}, {"steps", circle}});

  const PlannerOutcome outcome = plan("which receipts can I delete?");
  EXPECT_EQ(outcome.kind, Kind::Failed);
  EXPECT_EQ(outcome.attempts, 3);
  EXPECT_TRUE(outcome.steps.empty());
  // Only the last answer's reasons are returned, and for the cycle that is just its length
  // problem.
  EXPECT_EQ(outcome.reasons,
            std::vector<std::string>{"steps: Array must contain at most 20 element(s)"});
  const auto last = sentMessages(2);
  EXPECT_NE(last[3].second.find("- steps: Array must contain at most 20 element(s)"),
            std::string::npos);
  // The second answer's first step, the number 1, is reported at steps.0.
  EXPECT_NE(last[5].second.find("- steps.0: Expected object, received number"), std::string::npos);
}

TEST_F(PlannerTest, AnUnreadableCurrentTimeFailsWithoutAModelCall) {
  PlannerContext context = afterFiveShown();
  // The current time cannot be parsed, so planning fails before any model call.
  context.nowIso = "yesterday";
  EXPECT_EQ(plan("show me my emails", context).kind, Kind::Failed);
  EXPECT_TRUE(server.chatRequests().empty());
}

}  // namespace
}  // namespace velmora
