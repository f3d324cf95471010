#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "core/planning/plan.hpp"

namespace velmora {

struct PlanValidationOptions {
  std::int64_t maxEmailsPerConfirmation = 500;  // highest limit a query may carry
  // Keys of earlier turns' email lists ("t<turn>-<stepId>") that a target may name.
  std::vector<std::string> priorEmailProducingStepIds;
  // Keys of earlier turns' reviewed draft batches that send_drafts may name.
  std::vector<std::string> priorDraftProducingStepIds;
  // Lets send_drafts name a draft step of the same plan (a user setting).
  bool allowSameTurnDraftAndSend = false;

  bool operator==(const PlanValidationOptions&) const = default;
};

struct PlanValidationResult {
  bool ok = false;
  std::vector<ValidatedStep> steps;  // when ok, one per step in plan order
  std::vector<std::string> errors;   // when not ok, "<path>: <message>" or a rule's sentence
};

// Checks any JSON as a plan: its shape first (all problems, then stop), then the rules that
// tie steps together. Never throws.
PlanValidationResult validatePlan(const Json& candidate, const PlanValidationOptions& options);

}  // namespace velmora
