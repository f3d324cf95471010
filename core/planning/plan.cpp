/*
 * Maps each step type to its wire name and safety class, and serializes plans, steps and validated
 * steps to and from JSON. Both tables are indexed directly by the enum's underlying value, so
 * their rows must stay in the enums' declaration order. validatedStepOf derives the confirmation
 * flags from the safety class. stepTargetOf chooses which member holds a step's emails.
 */
#include "core/planning/plan.hpp"

#include <utility>

#include "base/error.hpp"
#include "base/json_members.hpp"

namespace velmora {
namespace {

struct StepTypeFacts {
  StepType type;
  std::string_view name;
  SafetyClass safetyClass;
};

// Row i must describe StepType value i, because factsOf indexes by the enum's value instead of
// searching. Inserting a type out of order would give it another type's name and safety class.
constexpr std::array<StepTypeFacts, 13> kStepTypeFacts = {{
    {StepType::SearchEmails, "search_emails", SafetyClass::Read},
    {StepType::CountEmails, "count_emails", SafetyClass::Read},
    {StepType::ShowEmails, "show_emails", SafetyClass::Read},
    {StepType::SummarizeEmails, "summarize_emails", SafetyClass::Read},
    {StepType::CreateLabel, "create_label", SafetyClass::Write},
    {StepType::DeleteLabel, "delete_label", SafetyClass::Write},
    {StepType::MoveEmails, "move_emails", SafetyClass::Write},
    {StepType::ArchiveEmails, "archive_emails", SafetyClass::Write},
    {StepType::MarkReadState, "mark_read_state", SafetyClass::Write},
    {StepType::TrashEmails, "trash_emails", SafetyClass::Destructive},
    {StepType::DraftReplies, "draft_replies", SafetyClass::Draft},
    {StepType::DraftNewEmail, "draft_new_email", SafetyClass::Draft},
    {StepType::SendDrafts, "send_drafts", SafetyClass::Send},
}};

// safetyClassName indexes this table by SafetyClass value, so the rows follow the enum order Read,
// Write, Destructive, Draft, Send.
constexpr std::array<std::pair<SafetyClass, std::string_view>, 5> kSafetyClassNames = {{
    {SafetyClass::Read, "read"},
    {SafetyClass::Write, "write"},
    {SafetyClass::Destructive, "destructive"},
    {SafetyClass::Draft, "draft"},
    {SafetyClass::Send, "send"},
}};

const StepTypeFacts& factsOf(StepType type) {
  return kStepTypeFacts[static_cast<std::size_t>(type)];
}

// One list of key names shared by to_json and from_json, so a key renamed here changes both
// directions together.
template <typename Step, typename Visit>
void forEachStepMember(Step& step, Visit visit) {
  visit("type", step.type);
  visit("stepId", step.stepId);
  visit("query", step.query);
  visit("to", step.to);
  visit("target", step.target);
  visit("instruction", step.instruction);
  visit("details", step.details);
  visit("subject", step.subject);
  visit("labelName", step.labelName);
  visit("destinationLabel", step.destinationLabel);
  visit("markAsRead", step.markAsRead);
  visit("groundingDocumentNames", step.groundingDocumentNames);
  visit("draftsFromStep", step.draftsFromStep);
  visit("pick", step.pick);
}

template <typename Record, typename Visit>
void forEachPlanMember(Record& plan, Visit visit) {
  visit("summaryForUser", plan.summaryForUser);
  visit("steps", plan.steps);
}

template <typename Record, typename Visit>
void forEachValidatedStepMember(Record& step, Visit visit) {
  visit("step", step.step);
  visit("safetyClass", step.safetyClass);
  visit("requiresConfirmation", step.requiresConfirmation);
  visit("requiresDoubleConfirmation", step.requiresDoubleConfirmation);
}

}  // namespace

std::string_view stepTypeName(StepType type) {
  return factsOf(type).name;
}

// Exact, case-sensitive linear search over the thirteen rows; any other name yields nullopt.
std::optional<StepType> stepTypeFromName(std::string_view name) {
  for (const auto& facts : kStepTypeFacts) {
    if (facts.name == name) return facts.type;
  }
  return std::nullopt;
}

std::string_view safetyClassName(SafetyClass safetyClass) {
  return kSafetyClassNames[static_cast<std::size_t>(safetyClass)].second;
}

SafetyClass safetyClassOf(StepType type) {
  return factsOf(type).safetyClass;
}

// Every class but Read needs one confirmation, and Destructive and Send need a second. For
// example, trash_emails is Destructive and gets true, true. draft_replies is Draft and gets true,
// false. search_emails is Read and gets false, false.
ValidatedStep validatedStepOf(PlanStep step) {
  const SafetyClass safetyClass = safetyClassOf(step.type);
  return {std::move(step), safetyClass, safetyClass != SafetyClass::Read,
          safetyClass == SafetyClass::Destructive || safetyClass == SafetyClass::Send};
}

const StepTarget* stepTargetOf(const PlanStep& step) {
  // draft_new_email keeps the emails it draws on in details rather than target, and every other
  // type reads target. When the chosen member is absent the result is null, as for create_label,
  // whose shape has no target.
  const auto& target = step.type == StepType::DraftNewEmail ? step.details : step.target;
  return target ? &*target : nullptr;
}

StepTarget* stepTargetOf(PlanStep& step) {
  // Reuses the const overload. Casting const away is allowed because the step passed in is itself
  // mutable.
  return const_cast<StepTarget*>(stepTargetOf(std::as_const(step)));
}

void to_json(Json& json, StepType type) {
  json = stepTypeName(type);
}

void from_json(const Json& json, StepType& type) {
  const auto& name = json.get_ref<const std::string&>();
  const auto found = stepTypeFromName(name);
  // An unknown name throws with the name quoted instead of leaving type unchanged.
  if (!found) throw Error("The step type \"" + name + "\" is not known.");
  type = *found;
}

void to_json(Json& json, SafetyClass safetyClass) {
  json = safetyClassName(safetyClass);
}

void from_json(const Json& json, SafetyClass& safetyClass) {
  const auto& name = json.get_ref<const std::string&>();
  // This direction goes from name to value, so it searches the table rather than indexing it. An
  // unmatched name falls through to the throw.
  for (const auto& [value, valueName] : kSafetyClassNames) {
    if (valueName == name) {
      safetyClass = value;
      return;
    }
  }
  throw Error("The safety class \"" + name + "\" is not known.");
}

void to_json(Json& json, const PlanStep& step) {
  json = Json::object();
  forEachStepMember(step, json_members::Writer{json});
}

void from_json(const Json& json, PlanStep& step) {
  forEachStepMember(step, json_members::Reader{json});
}

void to_json(Json& json, const Plan& plan) {
  json = Json::object();
  forEachPlanMember(plan, json_members::Writer{json});
}

void from_json(const Json& json, Plan& plan) {
  forEachPlanMember(plan, json_members::Reader{json});
}

void to_json(Json& json, const ValidatedStep& step) {
  json = Json::object();
  forEachValidatedStepMember(step, json_members::Writer{json});
}

void from_json(const Json& json, ValidatedStep& step) {
  forEachValidatedStepMember(step, json_members::Reader{json});
}

}  // namespace velmora
