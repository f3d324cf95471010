/*
 * Checks the Plan types against JSON: a plan that sets every member once must parse and write back
 * as the same text, pass validatePlan, and have validated steps that round-trip too. It also
 * checks which member stepTargetOf returns for each kind of step, and the name and safety class of
 * each of the 13 step types listed.
 */
#include "core/planning/plan.hpp"

#include <gtest/gtest.h>

#include "core/planning/validate_plan.hpp"

namespace velmora {
namespace {

// Every member set once, in the order the JSON names them.
const char* const kFullPlan = R"({
  "summaryForUser": "I will write to Ann and send the earlier drafts.",
  "steps": [
    {"type": "search_emails", "stepId": "s1",
     "query": {"fromContains": "ann", "fromAnyOf": ["ann@example.com"], "toContains": "me",
               "subjectContains": "report", "text": "budget", "topic": "travel",
               "receivedAfter": "2026-01-01T00:00Z", "receivedBefore": "2026-02-01T00:00:00.5Z",
               "label": "Work", "hasAttachment": true, "isUnread": false, "needsReply": true,
               "limit": 5}},
    {"type": "move_emails", "stepId": "s2",
     "target": {"kind": "resultOfStep", "stepId": "s1",
                "pick": {"positions": [1, 3], "fromContains": "ann", "subjectContains": "q",
                         "isUnread": true,
                         "anyOf": [{"fromContains": "a", "subjectContains": "b", "isUnread": false,
                                    "topic": "c"}]}},
     "destinationLabel": "Ann"},
    {"type": "draft_new_email", "stepId": "s3", "to": ["ann@example.com"],
     "instruction": "Thank her.", "details": {"kind": "resultOfStep", "stepId": "s1"},
     "subject": "Thanks", "groundingDocumentNames": ["notes.md"]},
    {"type": "send_drafts", "stepId": "s4", "draftsFromStep": "t1-s2",
     "pick": {"positions": [2], "toContains": "bob", "subjectContains": "Re"}}
  ]
})";

// Comparing dump text checks member order as well as values, since kFullPlan lists members in the
// order they are written.
TEST(Plan, RoundTripsThroughJson) {
  const Json json = Json::parse(kFullPlan);
  const Plan plan = json.get<Plan>();
  EXPECT_EQ(Json(plan).dump(), json.dump());

  // s4 sends drafts from t1-s2, which is not a step of this plan, so the options name it as an
  // earlier draft-producing step.
  PlanValidationOptions options;
  options.priorDraftProducingStepIds = {"t1-s2"};
  const auto result = validatePlan(json, options);
  ASSERT_TRUE(result.ok) << testing::PrintToString(result.errors);
  ASSERT_EQ(result.steps.size(), plan.steps.size());
  for (std::size_t index = 0; index < plan.steps.size(); ++index) {
    EXPECT_EQ(result.steps[index].step, plan.steps[index]) << index;
    // Each validated step is written to JSON and read back to an equal value.
    const Json validated = result.steps[index];
    EXPECT_EQ(validated.get<ValidatedStep>(), result.steps[index]) << index;
  }
}

TEST(Plan, FindsTheTargetOfEachStep) {
  const Plan plan = Json::parse(kFullPlan).get<Plan>();
  // Search and send steps have no target; a move uses target and a new draft uses details, and the
  // pointer must be to the member inside the step itself.
  EXPECT_EQ(stepTargetOf(plan.steps[0]), nullptr);
  EXPECT_EQ(stepTargetOf(plan.steps[1]), &*plan.steps[1].target);
  EXPECT_EQ(stepTargetOf(plan.steps[2]), &*plan.steps[2].details);
  EXPECT_EQ(stepTargetOf(plan.steps[3]), nullptr);

  // A new email holding only a target still gets nullptr, so the member chosen follows the step
  // type, not which member happens to be set.
  PlanStep newEmail = plan.steps[2];
  newEmail.details.reset();
  newEmail.target = plan.steps[1].target;  // not what a new email works on
  EXPECT_EQ(stepTargetOf(newEmail), nullptr);
}

TEST(Plan, NamesStepTypesAndSafetyClasses) {
  const std::vector<std::tuple<StepType, std::string, std::string>> cases = {
      {StepType::SearchEmails, "search_emails", "read"},
      {StepType::CountEmails, "count_emails", "read"},
      {StepType::ShowEmails, "show_emails", "read"},
      {StepType::SummarizeEmails, "summarize_emails", "read"},
      {StepType::CreateLabel, "create_label", "write"},
      {StepType::DeleteLabel, "delete_label", "write"},
      {StepType::MoveEmails, "move_emails", "write"},
      {StepType::ArchiveEmails, "archive_emails", "write"},
      {StepType::MarkReadState, "mark_read_state", "write"},
      {StepType::TrashEmails, "trash_emails", "destructive"},
      {StepType::DraftReplies, "draft_replies", "draft"},
      {StepType::DraftNewEmail, "draft_new_email", "draft"},
      {StepType::SendDrafts, "send_drafts", "send"},
  };
  // Each type maps to its name and back, and its safety class writes as the shown string; trash is
  // the only destructive type and send_drafts the only send type.
  for (const auto& [type, name, safetyClass] : cases) {
    EXPECT_EQ(stepTypeName(type), name);
    EXPECT_EQ(stepTypeFromName(name), type);
    EXPECT_EQ(Json(safetyClassOf(type)), safetyClass) << name;
  }
  // An unknown name gives no type rather than a default one.
  EXPECT_EQ(stepTypeFromName("forward_emails"), std::nullopt);
}

}  // namespace
}  // namespace velmora
