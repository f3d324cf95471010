/*
 * Builds the schemas that plans from the model are checked against: mail queries, email and draft
 * picks, step targets, the thirteen step shapes and the plan itself. Small helpers supply shared
 * member rules, and the build functions compose them. Each of the four public accessors builds its
 * schema once in a function-local static and returns a reference to it. planStepForm uses
 * stepTargetForm and mailQueryForm, so its first call builds those too.
 */
#include "core/planning/plan_forms.hpp"

#include <string>
#include <vector>

#include "core/planning/plan.hpp"

namespace velmora {
namespace {

using schema::array;
using schema::boolean;
using schema::hasAnyMember;
using schema::integer;
using schema::literal;
using schema::Member;
using schema::object;
using schema::Schema;
using schema::string;

// Shared rule for free text: any string of at least one character, so "" is rejected.
Schema text() {
  return string().min(1);
}

Schema labelText() {
  return string().min(1).max(200);
}

// Positions are 1-based, hence greaterThan(0). A pick names between 1 and 500 of them.
Schema positions() {
  return array(integer().greaterThan(0)).min(1).max(500);
}

// A draft step may leave this member out; its default is an empty array.
Schema groundingDocumentNames() {
  return array(text()).withDefault(Json::array());
}

// limit is the only member without optional(), so a search must name one. CountEmails drops it
// with without("limit").
Schema buildMailQuery() {
  return object({
      {"fromContains", text().optional()},
      {"fromAnyOf", array(string().min(3)).min(1).max(20).optional()},
      {"toContains", text().optional()},
      {"subjectContains", text().optional()},
      {"text", text().optional()},
      {"topic", text().optional()},
      {"receivedAfter", string().dateTime().optional()},
      {"receivedBefore", string().dateTime().optional()},
      {"label", text().optional()},
      {"hasAttachment", boolean().optional()},
      {"isUnread", boolean().optional()},
      {"needsReply", boolean().optional()},
      {"limit", integer().greaterThan(0)},
  });
}

// hasAnyMember rejects an empty object, so an anyOf entry of {} fails with this message.
Schema pickCondition() {
  return object({
                    {"fromContains", text().optional()},
                    {"subjectContains", text().optional()},
                    {"isUnread", boolean().optional()},
                    {"topic", text().optional()},
                })
      .refine(hasAnyMember, "a condition must contain at least one field");
}

Schema emailPick() {
  return object({
                    {"positions", positions().optional()},
                    {"fromContains", text().optional()},
                    {"subjectContains", text().optional()},
                    {"isUnread", boolean().optional()},
                    {"anyOf", array(pickCondition()).min(1).max(10).optional()},
                })
      .refine(hasAnyMember, "pick must contain at least one condition");
}

Schema draftPick() {
  return object({
                    {"positions", positions().optional()},
                    {"toContains", text().optional()},
                    {"subjectContains", text().optional()},
                })
      .refine(hasAnyMember, "a draft pick must contain at least one condition");
}

// "kind" chooses between a fresh query and the result of an earlier step. The latter is identified
// by stepId and may be narrowed by an email pick.
Schema buildStepTarget() {
  return schema::discriminatedUnion(
      "kind", {
                  object({{"kind", literal("query")}, {"query", mailQueryForm()}}),
                  object({{"kind", literal("resultOfStep")},
                          {"stepId", text()},
                          {"pick", emailPick().optional()}}),
              });
}

// A step: its type, its id, then the members of that type.
Schema step(StepType type, std::vector<Member> members) {
  // Every step starts with a type literal taken from stepTypeName, so the union's discriminator
  // values match the names from_json accepts. For example, StepType::TrashEmails gives
  // "trash_emails".
  std::vector<Member> all = {{"type", literal(std::string(stepTypeName(type)))},
                             {"stepId", text()}};
  all.insert(all.end(), members.begin(), members.end());
  return object(std::move(all));
}

Schema buildPlanStep() {
  // Bound to the static behind stepTargetForm, so the reference stays valid for the whole build.
  const Schema& target = stepTargetForm();
  // Alternatives are chosen by "type". count_emails reuses the query shape without limit.
  // draft_new_email takes 1 to 10 recipients of at least 3 characters, and carries its emails
  // under an optional details.
  return schema::discriminatedUnion(
      "type",
      {
          step(StepType::SearchEmails, {{"query", mailQueryForm()}}),
          step(StepType::CountEmails, {{"query", mailQueryForm().without("limit")}}),
          step(StepType::ShowEmails, {{"target", target}}),
          step(StepType::SummarizeEmails, {{"target", target}, {"instruction", text().optional()}}),
          step(StepType::CreateLabel, {{"labelName", labelText()}}),
          step(StepType::DeleteLabel, {{"labelName", labelText()}}),
          step(StepType::MoveEmails, {{"target", target}, {"destinationLabel", labelText()}}),
          step(StepType::ArchiveEmails, {{"target", target}}),
          step(StepType::MarkReadState, {{"target", target}, {"markAsRead", boolean()}}),
          step(StepType::TrashEmails, {{"target", target}}),
          step(StepType::DraftReplies, {{"target", target},
                                        {"instruction", text()},
                                        {"groundingDocumentNames", groundingDocumentNames()}}),
          step(StepType::DraftNewEmail, {{"to", array(string().min(3)).min(1).max(10)},
                                         {"instruction", text()},
                                         {"details", target.optional()},
                                         {"subject", text().optional()},
                                         {"groundingDocumentNames", groundingDocumentNames()}}),
          step(StepType::SendDrafts,
               {{"draftsFromStep", text()}, {"pick", draftPick().optional()}}),
      });
}

}  // namespace

const schema::Schema& mailQueryForm() {
  // A function-local static is initialized once, even under concurrent first calls, so later calls
  // reuse the same schema.
  static const Schema form = buildMailQuery();
  return form;
}

const schema::Schema& stepTargetForm() {
  static const Schema form = buildStepTarget();
  return form;
}

const schema::Schema& planStepForm() {
  static const Schema form = buildPlanStep();
  return form;
}

const schema::Schema& planForm() {
  // A plan needs a non-empty summary and between 1 and 20 steps.
  static const Schema form =
      object({{"summaryForUser", text()}, {"steps", array(planStepForm()).min(1).max(20)}});
  return form;
}

}  // namespace velmora
