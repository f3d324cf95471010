#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "core/planning/picks.hpp"
#include "core/planning/step_target.hpp"
#include "mail/model/mail_query.hpp"

namespace velmora {

// The thirteen step types, in the order the model is shown them.
enum class StepType {
  SearchEmails,
  CountEmails,
  ShowEmails,
  SummarizeEmails,
  CreateLabel,
  DeleteLabel,
  MoveEmails,
  ArchiveEmails,
  MarkReadState,
  TrashEmails,
  DraftReplies,
  DraftNewEmail,
  SendDrafts,
};

// "search_emails", "count_emails", ...
std::string_view stepTypeName(StepType type);
std::optional<StepType> stepTypeFromName(std::string_view name);

enum class SafetyClass { Read, Write, Destructive, Draft, Send };

std::string_view safetyClassName(SafetyClass safetyClass);  // "read", "write", ...
SafetyClass safetyClassOf(StepType type);

// One step of a plan. Which members a step carries depends on its type; members are declared
// in the order every type writes them.
struct PlanStep {
  StepType type = StepType::SearchEmails;
  std::string stepId;
  std::optional<MailQuery> query;               // search_emails, count_emails (no limit)
  std::optional<std::vector<std::string>> to;   // draft_new_email
  std::optional<StepTarget> target;             // every type that works on emails
  std::optional<std::string> instruction;       // summarize_emails, draft_replies, draft_new_email
  std::optional<StepTarget> details;            // draft_new_email: emails to draw on
  std::optional<std::string> subject;           // draft_new_email
  std::optional<std::string> labelName;         // create_label, delete_label
  std::optional<std::string> destinationLabel;  // move_emails
  std::optional<bool> markAsRead;               // mark_read_state
  std::optional<std::vector<std::string>> groundingDocumentNames;  // the two draft types
  std::optional<std::string> draftsFromStep;                       // send_drafts
  std::optional<DraftPick> pick;                                   // send_drafts

  bool operator==(const PlanStep&) const = default;
};

struct Plan {
  std::string summaryForUser;
  std::vector<PlanStep> steps;

  bool operator==(const Plan&) const = default;
};

// A step that passed validation, with the confirmations its type takes.
struct ValidatedStep {
  PlanStep step;
  SafetyClass safetyClass = SafetyClass::Read;
  bool requiresConfirmation = false;
  bool requiresDoubleConfirmation = false;

  bool operator==(const ValidatedStep&) const = default;
};

ValidatedStep validatedStepOf(PlanStep step);

// The emails a step works on: `details` for draft_new_email, `target` for every type that has
// one; null for the others.
const StepTarget* stepTargetOf(const PlanStep& step);
StepTarget* stepTargetOf(PlanStep& step);

// Absent members are left out of the JSON; from_json expects checked values and throws
// velmora::Error on an unknown type or class name.
void to_json(Json& json, StepType type);
void from_json(const Json& json, StepType& type);
void to_json(Json& json, SafetyClass safetyClass);
void from_json(const Json& json, SafetyClass& safetyClass);
void to_json(Json& json, const PlanStep& step);
void from_json(const Json& json, PlanStep& step);
void to_json(Json& json, const Plan& plan);
void from_json(const Json& json, Plan& plan);
void to_json(Json& json, const ValidatedStep& step);
void from_json(const Json& json, ValidatedStep& step);

}  // namespace velmora
