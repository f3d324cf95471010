#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/llm_client.hpp"
#include "ai/model_call.hpp"
#include "core/planning/plan.hpp"
#include "core/planning/planner_context.hpp"

namespace velmora {

struct PlannerOptions {
  int maxAttempts = 3;  // model calls at most
  bool allowSameTurnDraftAndSend = false;
  std::int64_t maxEmailsPerConfirmation = 500;
};

// A validated plan, a question back to the user, or a failure with its reasons.
struct PlannerOutcome {
  enum class Kind { Plan, Clarification, Failed };

  Kind kind = Kind::Failed;
  std::string summaryForUser;        // Plan; may be empty
  std::vector<ValidatedStep> steps;  // Plan
  // Plan: its searches were cut to a first page, so there may be more to show.
  bool searchesCapped = false;
  std::string question;              // Clarification
  std::vector<std::string> reasons;  // Failed
  // Failed because the model call itself failed, not because its plan was rejected.
  std::optional<ai::ModelCallError::Cause> modelFailure;
  int attempts = 0;  // model calls made (Plan, Failed)

  bool operator==(const PlannerOutcome&) const = default;
};

// Turns one user message into a plan. Asks the model under the planner instructions and the
// conversation's context, corrects its steps against the user's words, validates them and
// sends rejected plans back with the reasons. A request that only deletes a label is planned
// without the model. Blocks on the model; never throws: a failing model call ends as Failed
// with the error's sentence.
PlannerOutcome planRequest(std::string_view request, ai::LlmClient& llm,
                           const PlannerContext& context, const PlannerOptions& options = {});

// A request of the planner's stable prefix alone, with the planner's schema: warming a model
// server with it leaves the instructions in its prompt cache for the next planning request.
ai::StructuredRequest plannerWarmUpRequest();

}  // namespace velmora
