#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "core/planning/plan_summary.hpp"
#include "core/planning/planner_context.hpp"

namespace velmora {

struct GuardInputs {
  std::string_view request;          // with a trailing label-deletion clause cut off
  std::string_view planningWording;  // the request with the conversation's recent words
  const PlannerContext& context;
  bool deleteEmptyLabel = false;  // the user also asked to delete an empty label
};

struct GuardedSteps {
  Json steps;              // still unvalidated
  SummaryChanges changes;  // what the summary has to say about the corrections
};

// Runs the wording guards over the steps of one model answer, in their fixed order. A reply
// whose "steps" is not a list gives no steps.
GuardedSteps guardModelSteps(const Json& response, const GuardInputs& inputs);

}  // namespace velmora
