/*
 * Scenario tests for PlanExecutor through the fixture. Each test runs a small plan and checks step
 * messages, event types, confirmation requests, audit entries, undo actions or mailbox snapshots.
 * Where a step needs the model, replies are scripted on the fake server with addChatReply.
 * Confirmations are approved as shown unless answers are queued. Cases cover narrowing picks,
 * positions out of range, search-by-meaning fallback, label matching, creation and deletion,
 * two-step trash confirmation, undo, paging offsets, the per-confirmation limit and model errors.
 */
#include "core/execution/plan_executor.hpp"

#include "tests/core/execution/executor_fixture.hpp"

namespace velmora::testing {
namespace {

using ExecutorTest = ExecutorFixture;

// One message per step report, in report order.
std::vector<std::string> messages(const ExecutionResult& result) {
  std::vector<std::string> out;
  for (const StepReport& report : result.stepReports) out.push_back(report.message);
  return out;
}

// Positions are 1-based: [3,1] takes the first and third of the ten, and the show lists them in
// list order. The search emits no results event of its own, only a step_finished, because the show
// replaces its list.
TEST_F(ExecutorTest, ANarrowingShowReplacesTheSearchList) {
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"search_emails","stepId":"s1","query":{"limit":10}},
    {"type":"show_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1","pick":{"positions":[3,1]}}}]})");
  EXPECT_EQ(messages(result),
            (std::vector<std::string>{"Found 10 emails; narrowing down...", "Showing 2 emails."}));
  EXPECT_EQ(eventTypes(), (std::vector<std::string>{"step_finished", "results", "step_finished"}));
  const auto newest = mailbox->searchEmails({.limit = 10});
  EXPECT_EQ(events[1]["emails"][0]["id"], newest[0].id);  // list order, not pick order
  EXPECT_EQ(events[1]["emails"][1]["id"], newest[2].id);
  // Only the show counts as the step whose list the user finally saw.
  EXPECT_EQ(result.finalReadStepIds, (std::set<std::string>{"s2"}));
}

TEST_F(ExecutorTest, PositionsBeyondTheListSkipTheStep) {
  ExecutorOptions o = options();
  // A five-message list from an earlier turn, which run() also declares to the validator.
  o.priorResults["t1-s1"] = mailbox->searchEmails({.limit = 5});
  // t9-s1 is declared only to the validator and has no prior result, so the executor finds no list
  // for it.
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"show_emails","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":[2,7]}}},
    {"type":"archive_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":[9,2,8]}}},
    {"type":"archive_emails","stepId":"s3","target":{"kind":"resultOfStep","stepId":"t9-s1"}}]})",
                                     o, {.priorEmailProducingStepIds = {"t9-s1"}});
  // The show is skipped entirely even though position 2 exists, and its message names only the
  // missing position. The archive lists the missing positions in the order given (9, then 8) and
  // changes nothing.
  EXPECT_EQ(messages(result),
            (std::vector<std::string>{
                "You asked for position 7, but the earlier list only had 5 emails.",
                "You asked for position 9, 8, but the earlier list only had 5 emails. Nothing was "
                "changed.",
                "The earlier step this depends on did not produce a list of emails. Nothing was "
                "changed."}));
  // No step reached a confirmation.
  EXPECT_TRUE(asked.empty());
}

TEST_F(ExecutorTest, ALiteralSearchThatFindsNothingFallsBackToMeaning) {
  // The reply repeats, so every chat request gets these two ids.
  server.addChatReply(
      {.content = Json{{"matchingEmailIds", {"demo-3", "demo-5"}}}, .repeat = true});
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"search_emails","stepId":"s1","query":{"fromContains":"Obrien","limit":10}}]})");
  // The literal sender filter finds nothing, so the model is asked. Events start with
  // search_fallback naming the literal term, followed by the results from the model's ids.
  EXPECT_EQ(messages(result), (std::vector<std::string>{"Found 2 emails."}));
  ASSERT_EQ(eventTypes(),
            (std::vector<std::string>{"search_fallback", "results", "step_finished"}));
  EXPECT_EQ(events[0]["literalTerm"], "Obrien");
  // Joins the contents of every message in the first chat request, to check the prompt carries
  // both the wording and the term.
  std::string sent;
  const auto requests = server.chatRequests();
  for (const Json& message : requests.front().json["messages"]) {
    sent += message["content"].get<std::string>();
  }
  EXPECT_NE(sent.find("closely matches"), std::string::npos);
  EXPECT_NE(sent.find("Obrien"), std::string::npos);
}

// When the model also finds nothing, no search_fallback event is emitted and the search simply
// reports 0.
TEST_F(ExecutorTest, AFallbackThatFindsNothingStaysQuiet) {
  server.addChatReply({.content = Json{{"matchingEmailIds", Json::array()}}, .repeat = true});
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"search_emails","stepId":"s1","query":{"subjectContains":"zzz-nothing","limit":10}},
    {"type":"count_emails","stepId":"s2","query":{"subjectContains":"RBC: Large transaction","topic":"money"}}]})");
  // The count step uses singular wording for a single match.
  EXPECT_EQ(messages(result), (std::vector<std::string>{"Found 0 emails.", "1 email match."}));
  EXPECT_EQ(eventTypes(),
            (std::vector<std::string>{"results", "step_finished", "count", "step_finished"}));
}

// The requested name resolves to the existing label. The label_matched event is emitted for the
// first step only, both moves use the existing label, and no new label is created.
TEST_F(ExecutorTest, ExistingLabelsReplaceNearNamesOnce) {
  mailbox->createLabel("Newsletters");
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"move_emails","stepId":"s1","target":{"kind":"query","query":{"limit":1}},"destinationLabel":"newsletter"},
    {"type":"move_emails","stepId":"s2","target":{"kind":"query","query":{"limit":1}},"destinationLabel":"newsletter"}]})");
  EXPECT_EQ(events[0], (Json{{"type", "label_matched"},
                             {"stepId", "s1"},
                             {"requested", "newsletter"},
                             {"matched", "Newsletters"}}));
  const auto types = eventTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), "label_matched"), 1);
  // The confirmation headline already shows the matched label name.
  EXPECT_EQ(asked[0].headline, "Move 1 email to the label \"Newsletters\"");
  EXPECT_EQ(mailbox->listLabelNames(), (std::vector<std::string>{"Newsletters"}));
}

// Three messages are put under Receipts first, so that label is not empty.
TEST_F(ExecutorTest, LabelStepsCheckBeforeAsking) {
  const auto moved = mailbox->searchEmails({.limit = 3});
  mailbox->moveEmailsToLabel({moved[0].id, moved[1].id, moved[2].id}, "Receipts");
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"delete_label","stepId":"s1","labelName":"Receipts"},
    {"type":"delete_label","stepId":"s2","labelName":"Nowhere"},
    {"type":"create_label","stepId":"s3","labelName":"Clients"},
    {"type":"move_emails","stepId":"s4","target":{"kind":"query","query":{"limit":1}},"destinationLabel":"clients"}]})");
  // The non-empty and the unknown labels are refused without asking. The create_label followed by
  // a move to the same name (in another case) is folded into the move's single confirmation.
  EXPECT_EQ(messages(result),
            (std::vector<std::string>{
                "The label \"Receipts\" still has 3 emails, so I did not delete it.",
                "I could not find a label called \"Nowhere\", so nothing was deleted.",
                "The label will be created together with the move, in one confirmation.",
                "Moved 1 email."}));
  // Three pauses of 700 ms were requested; the fixture records them without waiting.
  EXPECT_EQ(sleeps, (std::vector<long long>{700, 700, 700}));
  ASSERT_EQ(asked.size(), 1u);  // only the move asked
}

// The requested "old " differs in case and has a trailing space, yet resolves to "Old". With
// default approval the label is deleted and audited, and no undo is offered.
TEST_F(ExecutorTest, DeletingAnEmptyLabelIsConfirmedAndLogged) {
  mailbox->createLabel("Old");
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"delete_label","stepId":"s1","labelName":"old "}]})");
  EXPECT_EQ(
      messages(result),
      (std::vector<std::string>{"Deleted the empty label \"Old\". No emails were affected."}));
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_EQ(audits[0].note, "Empty label \"Old\"");
  EXPECT_TRUE(result.undoActions.empty());
  EXPECT_TRUE(mailbox->listLabelNames().empty());
}

TEST_F(ExecutorTest, TrashTakesTwoConfirmationsAndDecliningTheSecondChangesNothing) {
  const auto before = snapshot();
  const auto three = mailbox->searchEmails({.limit = 3});
  // Used in order: the first answer ticks the third and first of the three, and the second
  // declines.
  answers = {[&](const ConfirmationRequest&, int) {
               return ConfirmationAnswer{true, std::vector<std::string>{three[2].id, three[0].id}};
             },
             decline};
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"trash_emails","stepId":"s1","target":{"kind":"query","query":{"limit":3}}}]})");
  ASSERT_EQ(asked.size(), 2u);
  // The second request lists only the two ticked at the first step.
  EXPECT_EQ(asked[1].headline, "Final confirmation: move 2 emails to Trash");
  EXPECT_EQ(asked[1].emails.size(), 2u);
  EXPECT_EQ(messages(result), (std::vector<std::string>{"You declined; nothing was changed."}));
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(audits.empty());
}

// Each of the three steps applies, giving one undo and one audit entry apiece. The audit time
// comes from the fixed clock.
TEST_F(ExecutorTest, AppliedChangesAreLoggedAndUndoable) {
  const auto before = snapshot();
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"mark_read_state","stepId":"s1","target":{"kind":"query","query":{"subjectContains":"Project C","limit":3}},"markAsRead":true},
    {"type":"trash_emails","stepId":"s2","target":{"kind":"query","query":{"limit":2}}},
    {"type":"archive_emails","stepId":"s3","target":{"kind":"query","query":{"limit":2}}}]})");
  EXPECT_EQ(messages(result),
            (std::vector<std::string>{"Updated 3 emails.", "Moved to Trash: 2 emails.",
                                      "Archived 2 emails."}));
  ASSERT_EQ(result.undoActions.size(), 3u);
  EXPECT_EQ(audits.size(), 3u);
  EXPECT_EQ(audits[1].action, "trash_emails");
  EXPECT_EQ(audits[1].occurredAt, "2026-12-15T09:30:00.000Z");
  // Undone newest first, so each undo sees the state its own step left.
  for (auto undo = result.undoActions.rbegin(); undo != result.undoActions.rend(); ++undo) {
    undo->run();
  }
  EXPECT_EQ(snapshot(), before);
}

// Setup archives three messages and marks the middle one read beforehand.
TEST_F(ExecutorTest, UndoPutsBackExactlyWhatEachEmailHadBefore) {
  const auto three = mailbox->searchEmails({.limit = 3});
  mailbox->setReadState({three[1].id}, true);
  mailbox->archiveEmails({three[0].id, three[1].id, three[2].id});
  ExecutorOptions o = options();
  // The earlier list is taken after the setup changes.
  o.priorResults["t1-s1"] = mailbox->searchEmails({.limit = 3});
  const auto before = snapshot();
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"mark_read_state","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t1-s1"},"markAsRead":true},
    {"type":"archive_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"t1-s1"}}]})",
                                     o);
  ASSERT_EQ(result.undoActions.size(), 2u);
  // Only the two that were still unread were changed, so only they are marked unread again.
  EXPECT_EQ(result.undoActions[0].description, "Mark 2 emails as unread again");
  EXPECT_EQ(result.undoActions[1].description, "Put 3 emails back as they were before archiving");
  for (auto undo = result.undoActions.rbegin(); undo != result.undoActions.rend(); ++undo) {
    undo->run();
  }
  // Archiving messages already archived still records all three, and undo returns each to its own
  // previous labels.
  EXPECT_EQ(snapshot(), before);  // none of the three goes to the inbox it was not in
}

TEST_F(ExecutorTest, UndoOfAMoveToAnExistingLabelLeavesEachEmailAsItWas) {
  const auto four = mailbox->searchEmails({.limit = 4});
  // The setup leaves four different starting states, and the undo must restore each one
  // separately.
  mailbox->moveEmailsToLabel({four[0].id, four[1].id}, "Work");  // under Work, out of the inbox
  mailbox->putEmailsBack({four[1].id}, std::nullopt, {});        // under Work and in the inbox
  mailbox->archiveEmails({four[2].id});                          // in neither
  ExecutorOptions o = options();
  o.priorResults["t1-s1"] = mailbox->searchEmails({.limit = 4});
  const auto before = snapshot();
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"move_emails","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t1-s1"},"destinationLabel":"work"}]})",
                                     o);
  // "work" resolves to the existing "Work" label.
  EXPECT_EQ(messages(result), (std::vector<std::string>{"Moved 4 emails."}));
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_EQ(audits[0].note, "Label \"Work\"");
  ASSERT_EQ(result.undoActions.size(), 1u);
  EXPECT_EQ(result.undoActions[0].description,
            "Put 4 emails back as they were before the move to \"Work\"");
  // Every per-message result of the undo must report success.
  for (const ChangeResult& undone : result.undoActions[0].run()) EXPECT_TRUE(undone.succeeded);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ExecutorTest, ALaterPageStartsWhereTheListEndedAndAnEmptyOneEndsIt) {
  const auto all = mailbox->searchEmails({.subjectContains = "Project C", .limit = 20});
  ExecutorOptions o = options();
  // The offset makes this search skip its first two matches.
  o.searchOffsets["s1"] = 2;
  run(R"({"summaryForUser":"x","steps":[
    {"type":"search_emails","stepId":"s1","query":{"subjectContains":"Project C","limit":20}}]})",
      o);
  // Limit 20 is not reached, so the page holds every match but the first two.
  ASSERT_EQ(events[0]["emails"].size(), all.size() - 2);
  EXPECT_EQ(events[0]["emails"][0]["id"], all[2].id);

  events.clear();
  // An offset equal to the number of matches leaves nothing to return.
  o.searchOffsets["s1"] = all.size();
  const ExecutionResult past = run(R"({"summaryForUser":"x","steps":[
    {"type":"search_emails","stepId":"s1","query":{"subjectContains":"Project C","limit":20}}]})",
                                   o);
  EXPECT_EQ(messages(past), (std::vector<std::string>{"Found 0 emails."}));
  // An empty page past the end reports 0 without falling back to the model.
  EXPECT_TRUE(server.chatRequests().empty());  // no search by meaning past the end
}

TEST_F(ExecutorTest, CreatingALabelIsLogged) {
  run(R"({"summaryForUser":"x","steps":[
    {"type":"create_label","stepId":"s1","labelName":"Clients"}]})");
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_EQ(audits[0].action, "create_label");
  EXPECT_EQ(audits[0].note, "Label \"Clients\"");
  // Creating a label counts as one success in its audit entry.
  EXPECT_EQ(audits[0].succeededCount, 1);
}

TEST_F(ExecutorTest, TheLimitPerConfirmationIsCheckedBeforeAsking) {
  ExecutorOptions o = options();
  // Lowered to 3 so that a four-message target is over the limit.
  o.maxEmailsPerConfirmation = 3;
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"archive_emails","stepId":"s1","target":{"kind":"query","query":{"limit":4}}}]})",
                                     o);
  EXPECT_EQ(messages(result), (std::vector<std::string>{
                                  "That would change 4 emails; the limit per confirmation is 3. "
                                  "Nothing was changed."}));
  // The step fails before any confirmation is asked.
  EXPECT_EQ(result.stepReports[0].status, "failed");
  EXPECT_TRUE(asked.empty());
}

TEST_F(ExecutorTest, AModelFailureInOneStepLeavesTheNextRunning) {
  // A single reply that is not repeated: an HTTP 400 carrying this body.
  server.addChatReply({.status = 400, .rawBody = "model missing"});
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"summarize_emails","stepId":"s1","target":{"kind":"query","query":{"limit":2}}},
    {"type":"count_emails","stepId":"s2","query":{"isUnread":true}}]})");
  // The summary's message carries the status and body of the failed request, and the count in the
  // next step still runs and reports.
  EXPECT_EQ(
      messages(result),
      (std::vector<std::string>{"Something went wrong: Ollama request failed (400): model missing",
                                "71 emails match."}));
}

TEST_F(ExecutorTest, ASearchOnlySummarizedIsRememberedButNotShown) {
  server.addChatReply(
      {.content = Json{{"overallSummary", "Five emails."}, {"emails", Json::array()}},
       .repeat = true});
  // The search's list is used only by the summary. It emits no results event, so the first event
  // is its step_finished, yet it stays the final read step, and exactly one summary event appears.
  const ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"search_emails","stepId":"s1","query":{"limit":5}},
    {"type":"summarize_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1"}}]})");
  EXPECT_EQ(result.stepReports[0].message, "Found 5 emails.");
  EXPECT_EQ(result.finalReadStepIds, (std::set<std::string>{"s1"}));
  const auto types = eventTypes();
  EXPECT_EQ(types.front(), "step_finished");
  EXPECT_EQ(std::count(types.begin(), types.end(), "summary"), 1);
}

}  // namespace
}  // namespace velmora::testing
