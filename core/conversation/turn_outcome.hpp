#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "core/execution/executor_types.hpp"
#include "core/planning/plan.hpp"
#include "core/planning/planner_context.hpp"
#include "mail/model/change_result.hpp"

namespace velmora {

// What one message (or the undo button) came to.
struct TurnOutcome {
  enum class Kind { Clarification, Failed, Executed, Undone, NothingToUndo };
  Kind kind = Kind::Failed;
  int turn = 0;
  std::string question;                    // Clarification
  std::vector<std::string> reasons;        // Failed
  std::optional<std::string> explanation;  // Failed: text for the user
  std::string summaryForUser;              // Executed
  std::vector<ValidatedStep> plan;         // Executed
  ExecutionResult report;                  // Executed
  std::string description;                 // Undone
  std::vector<ChangeResult> results;       // Undone
};

// One planner call, kept for the troubleshooting log.
struct PlannerTrace {
  int turn = 0;
  std::string userMessage;
  PlannerContext context;
  std::string outcomeKind;  // "plan", "clarification" or "failed"
  std::string summaryForUser;
  std::vector<PlanStep> steps;
  std::string question;
  std::vector<std::string> reasons;
  int attempts = 0;
};

void to_json(Json& json, const PlannerTrace& trace);

}  // namespace velmora
