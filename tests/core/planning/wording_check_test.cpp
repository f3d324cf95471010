/*
 * Tests checkPlanAgainstWording, which compares a validated plan with the user's own words and
 * returns the messages that send the plan back; an empty list means the plan stands. Each case
 * first runs its steps through validatePlan with t1-s1 registered as an earlier step that produced
 * emails, so resultOfStep targets pointing at it pass validation before the wording is compared.
 * The second argument is the user's message, and the third is an optional pending clarification
 * whose original request the answer must carry out.
 */
#include "core/planning/wording_check.hpp"

#include <gtest/gtest.h>

#include "core/planning/validate_plan.hpp"
#include "tests/core/planning/guard_test_support.hpp"

namespace velmora {
namespace {

// Wraps the steps JSON in a plan and validates it. A failed validation is reported together with
// the steps text, and result.steps is returned either way.
std::vector<ValidatedStep> validated(const char* steps) {
  const Json plan = {{"summaryForUser", "Plan"}, {"steps", testing_support::json(steps)}};
  // Listing t1-s1 as an earlier email-producing step lets kSummary and kReply target it through
  // resultOfStep.
  auto result = validatePlan(plan, {.priorEmailProducingStepIds = {"t1-s1"}});
  EXPECT_TRUE(result.ok) << steps;
  return result.steps;
}

// One-step plans shared by the cases; the summary and reply plans both read the emails of the
// prior step t1-s1.
constexpr const char* kSummary =
    R"([{"type":"summarize_emails","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t1-s1"}}])";
constexpr const char* kSearch = R"([{"type":"search_emails","stepId":"s1","query":{"limit":5}}])";
constexpr const char* kReply =
    R"([{"type":"draft_replies","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t1-s1"},
        "instruction":"Say yes"}])";

// Splices a JSON array of recipients into a draft_new_email step, so a case varies only the to
// field; the argument must already be JSON text such as R"(["bob"])".
std::string newEmailTo(const char* recipients) {
  return std::string(R"([{"type":"draft_new_email","stepId":"s1","to":)") + recipients +
         R"(,"instruction":"Say hi"}])";
}

// Expected messages are matched word for word, and EXPECT_EQ compares the whole vector, so an
// extra or reordered message also fails.
const std::string kUntyped =
    "The recipient bob@example.com was not typed by the user. Use only email addresses the user "
    "wrote; if they gave none, return steps [] with a short question asking for the address.";
const std::string kNoReplyAsked =
    "A draft_replies step was planned, but the user did not ask to reply, respond or write back "
    "to anything. If they want a brand-new email to an address they typed, use a draft_new_email "
    "step instead (to: [that address], instruction, and details if they want information from "
    "other emails).";

// Cases in order: a summary when a reply was asked, a matching reply, a reply nobody asked for, a
// recipient the user never typed, an address typed in capitals that still matches, an invalid
// address, an address with no send verb, and a plain search.
TEST(WordingCheckTest, PlansThatDriftFromTheWordsAreSentBack) {
  struct Case {
    std::string steps;
    const char* request;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {kSummary,
       "reply to 2 and 3",
       {"The user asked to reply or respond, but the plan has no draft_replies step. Write reply "
        "drafts for the emails they named (draft_replies with the target and pick that match "
        "their numbers), not a summary."}},
      {kReply, "reply to 2 and 3", {}},
      {kReply, "tell John the meeting moved", {kNoReplyAsked}},
      {newEmailTo(R"(["bob@example.com"])"), "email bob about lunch", {kUntyped}},
      {newEmailTo(R"(["bob@example.com"])"), "Write to BOB@EXAMPLE.COM", {}},
      {newEmailTo(R"(["bob"])"), "email bob", {"\"bob\" is not a valid email address."}},
      {newEmailTo(R"([" ann@example.org "])"),
       "ann@example.org tomorrow at 9",
       {"A draft_new_email step was planned, but the user did not ask to send, write or email "
        "anything."}},
      {kSearch, "show me five emails", {}},
  };
  // The request is passed both as the message and as the last argument, and it is streamed on
  // failure to name the failing case.
  for (const Case& c : cases) {
    EXPECT_EQ(
        checkPlanAgainstWording(validated(c.steps.c_str()), c.request, std::nullopt, c.request),
        c.messages)
        << c.request;
  }
}

// With a pending clarification, the message is read as an answer. A plan lacking the original
// action (no trash_emails step for a delete) is sent back, while one that carries the action out
// (a summary for summarise) passes. An original request with no action, a greeting here, also lets
// any plan pass.
TEST(WordingCheckTest, AnAnswerMustCarryOutTheOriginalAction) {
  const PendingClarification deleteOld{.originalRequest = "delete the old ones",
                                       .question = "Which emails do you mean?"};
  EXPECT_EQ(checkPlanAgainstWording(validated(kSearch), "from 2019", deleteOld, "from 2019"),
            std::vector<std::string>{
                "The user's original request was \"delete the old ones\" and their message is the "
                "ANSWER to your question, but the plan has no trash_emails step. Carry out the "
                "delete action on the emails the answer describes: search for them, then a "
                "trash_emails step whose target is "
                "{\"kind\":\"resultOfStep\",\"stepId\":\"<that search step>\"}."});

  const PendingClarification summarize{.originalRequest = "summarise them", .question = "Which?"};
  EXPECT_EQ(checkPlanAgainstWording(validated(kSummary), "the first", summarize, "the first"),
            std::vector<std::string>{});
  const PendingClarification chat{.originalRequest = "hello", .question = "How can I help?"};
  EXPECT_EQ(checkPlanAgainstWording(validated(kSearch), "hi", chat, "hi"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora
