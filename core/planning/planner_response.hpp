#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/schema.hpp"
#include "core/planning/plan.hpp"

namespace velmora {

// What the model answers a request with: a plan, or no steps and a question back.
struct PlannerResponse {
  std::string summaryForUser;
  std::vector<PlanStep> steps;  // at most 20; empty when the model asks a question
  std::optional<std::string> clarificationQuestion;

  bool operator==(const PlannerResponse&) const = default;
};

void to_json(Json& json, const PlannerResponse& response);
void from_json(const Json& json, PlannerResponse& response);

// The shape of a PlannerResponse, with the same step rules as a plan.
const schema::Schema& plannerResponseForm();

// The draft-7 JSON Schema document the model is asked to answer in; built once.
const Json& plannerResponseSchema();

struct PlannerResponseCheck {
  std::optional<PlannerResponse> response;  // set when the answer fits the form
  std::vector<schema::Problem> problems;
};

// Checks any JSON against the form; never throws.
PlannerResponseCheck checkPlannerResponse(const Json& answer);

}  // namespace velmora
