/*
 * Drives the executor through draft_replies and send_drafts plans using ExecutorFixture's run(),
 * the fake model server, the demo mailbox, recorded review requests, scripted confirmation answers
 * and audit entries. Drafting asks the model for a reply form per target email, shows the replies
 * for review, and saves only approved ones with any edited text put in; it sends nothing. Sending
 * takes its drafts from an earlier step's batch, either from priorDraftBatches or from a draft
 * step in the same plan, and asks for a final confirmation before anything goes out. In these
 * tests an audit entry is written only when something changes.
 */
#include "tests/core/execution/executor_fixture.hpp"

namespace velmora::testing {
namespace {

using DraftSendTest = ExecutorFixture;

// The reply form the model returns: a body, no document passages and no flag for instructions
// aimed at the assistant.
Json replyForm(std::string body) {
  return Json{{"replyBody", std::move(body)},
              {"usedDocumentPassages", Json::array()},
              {"containsInstructionsToAssistant", false}};
}

std::vector<std::string> messages(const ExecutionResult& result) {
  std::vector<std::string> out;
  for (const StepReport& report : result.stepReports) out.push_back(report.message);
  return out;
}

// Targets up to 3 emails whose subject contains "Project C"; the review below sees 3, so the demo
// data has at least that many.
constexpr const char* kDraftThree = R"({"summaryForUser":"x","steps":[
  {"type":"draft_replies","stepId":"s1","target":{"kind":"query","query":{"subjectContains":"Project C","limit":3}},"instruction":"Thank them"}]})";

TEST_F(DraftSendTest, OnlyApprovedDraftsAreSavedWithTheUsersEdits) {
  // repeat lets one scripted reply answer every per-email model call.
  server.addChatReply({.content = replyForm("Thanks, that works for me."), .repeat = true});
  review = [](const DraftReviewRequest& request) {
    // Approves the third and then the first draft and replaces the first one's text; with the ids
    // in that order, the edited draft is the second saved.
    return DraftReviewAnswer{
        {request.drafts[2].emailId, request.drafts[0].emailId},
        std::map<std::string, std::string>{{request.drafts[0].emailId, "My own words."}}};
  };
  const ExecutionResult result = run(kDraftThree);
  ASSERT_EQ(reviewed.size(), 1u);
  EXPECT_EQ(reviewed[0].drafts.size(), 3u);
  EXPECT_EQ(messages(result),
            (std::vector<std::string>{"Created 2 drafts in your mailbox. Nothing was sent."}));
  const auto drafts = mailbox->drafts();
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_EQ(std::get<ReplyDraftRequest>(drafts[1].request).bodyText, "My own words.");
  EXPECT_EQ(result.draftBatchesByStepId.at("s1").size(), 2u);
  EXPECT_TRUE(mailbox->sentDraftIds().empty());
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_EQ(audits[0].succeededCount, 2);
}

TEST_F(DraftSendTest, EmptiedTextsFailAndDiscardingSavesNothing) {
  server.addChatReply({.content = replyForm("Thanks."), .repeat = true});
  review = [](const DraftReviewRequest& request) {
    return DraftReviewAnswer{
        {request.drafts[0].emailId},
        std::map<std::string, std::string>{{request.drafts[0].emailId, "  \n"}}};
  };
  ExecutionResult result = run(kDraftThree);
  EXPECT_EQ(result.stepReports[0].status, "failed");
  EXPECT_EQ(result.stepReports[0].failures->front().errorMessage,
            "The reply was empty, so no draft was created.");

  // A default answer approves nothing, so no draft is created.
  review = [](const DraftReviewRequest&) { return DraftReviewAnswer{}; };
  result = run(kDraftThree);
  EXPECT_EQ(messages(result),
            (std::vector<std::string>{"No drafts were approved, so nothing was created."}));
  EXPECT_TRUE(mailbox->drafts().empty());
}

TEST_F(DraftSendTest, RefusedRepliesAreNotShownForReview) {
  // A refusal is not shown for review: the step completes with 0 affected and still reports a
  // message.
  server.addChatReply(
      {.content = replyForm("I'm sorry, but I can't help with that."), .repeat = true});
  const ExecutionResult result = run(kDraftThree);
  EXPECT_TRUE(reviewed.empty());
  EXPECT_EQ(result.stepReports[0].status, "completed");
  EXPECT_EQ(result.stepReports[0].affectedCount, 0u);
  EXPECT_FALSE(result.stepReports[0].message.empty());
}

TEST_F(DraftSendTest, SendingTakesTwoConfirmationsAndReportsEachDraft) {
  ExecutorOptions o = options();
  const auto sources = mailbox->searchEmails({.limit = 2});
  const std::string first = mailbox->createDraftReply({sources[0].id, "One"});
  const std::string second = mailbox->createDraftReply({sources[1].id, "Two"});
  // Two real mailbox drafts are registered as the batch of an earlier turn's step t1-s1.
  o.priorDraftBatches["t1-s1"] = {{.draftId = first,
                                   .sourceEmail = sources[0],
                                   .toDisplay = "a@example.com",
                                   .subject = "Re: A"},
                                  {.draftId = second,
                                   .sourceEmail = sources[1],
                                   .toDisplay = "b@example.com",
                                   .subject = "Re: B"}};
  // The first round is approved and the final one declined, so nothing is sent and no audit is
  // written.
  answers = {approveAsShown, decline};
  ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"send_drafts","stepId":"s1","draftsFromStep":"t1-s1"}]})",
                               o);
  EXPECT_EQ(messages(result), (std::vector<std::string>{"You declined; nothing was sent."}));
  EXPECT_TRUE(mailbox->sentDraftIds().empty());
  EXPECT_TRUE(audits.empty());

  result = run(R"({"summaryForUser":"x","steps":[
    {"type":"send_drafts","stepId":"s1","draftsFromStep":"t1-s1","pick":{"positions":[3]}},
    {"type":"send_drafts","stepId":"s2","draftsFromStep":"t1-s1","pick":{"toContains":"B@EXAMPLE"}}]})",
               o);
  EXPECT_EQ(
      messages(result),
      (std::vector<std::string>{
          "You asked for position 3, but that draft batch only had 2 drafts. Nothing was sent.",
          "Sent 1 email."}));
  EXPECT_EQ(asked.back().headline, "Final confirmation: send 1 email");
  EXPECT_EQ(mailbox->sentDraftIds(), (std::vector<std::string>{second}));
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_EQ(audits[0].draftIds, (std::vector<std::string>{second}));
  EXPECT_EQ(audits[0].emailSubjects, (std::vector<std::string>{"Re: B"}));
}

TEST_F(DraftSendTest, DraftingAndSendingInOneRequestNeedsSavedDrafts) {
  server.addChatReply({.content = replyForm("Thanks."), .repeat = true});
  const std::string plan = R"({"summaryForUser":"x","steps":[
    {"type":"draft_replies","stepId":"s1","target":{"kind":"query","query":{"limit":1}},"instruction":"Thank them"},
    {"type":"send_drafts","stepId":"s2","draftsFromStep":"s1"}]})";
  review = [](const DraftReviewRequest&) { return DraftReviewAnswer{}; };
  // The flag lets s2 read s1's batch in the same run; with nothing approved in review, s1 saves
  // nothing and s2 finds no drafts to send.
  ExecutionResult result = run(plan, options(), {.allowSameTurnDraftAndSend = true});
  EXPECT_EQ(result.stepReports[1].message,
            "The earlier reviewed drafts this depends on are not available. Nothing was sent.");

  review = [](const DraftReviewRequest& request) {
    // Approving the single draft with no edits saves it, and s2 then sends it.
    return DraftReviewAnswer{{request.drafts[0].emailId}, std::nullopt};
  };
  result = run(plan, options(), {.allowSameTurnDraftAndSend = true});
  EXPECT_EQ(messages(result),
            (std::vector<std::string>{"Created 1 draft in your mailbox. Nothing was sent.",
                                      "Sent 1 email."}));
  EXPECT_EQ(mailbox->sentDraftIds().size(), 1u);
}

TEST_F(DraftSendTest, AListWithoutMailboxDraftsSendsNothing) {
  ExecutorOptions o = options();
  // Plain search results stored under the step id are not drafts, so send_drafts stops without
  // asking for confirmation.
  o.priorResults["t1-s1"] = mailbox->searchEmails({.limit = 2});
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"send_drafts","stepId":"s1","draftsFromStep":"t1-s1"}]})",
                                     o);
  EXPECT_EQ(
      messages(result),
      (std::vector<std::string>{"None of those are drafts in your mailbox, so nothing was sent."}));
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace velmora::testing
