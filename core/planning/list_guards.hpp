#pragma once

#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "core/planning/planner_context.hpp"

// Guards that point the model's steps at the earlier list the user means. They take the
// model's raw steps and leave anything they do not understand unchanged.
namespace velmora {

// "the second one" means a position in the latest shown list (unless the user names an older
// one): the target becomes that list with exactly the positions the words give.
Json retargetPositionPicks(Json steps, std::string_view request, const PlannerContext& context);

// Drops steps that repeat an earlier one but for their stepId, unless another step refers to
// a dropped one.
Json removeDuplicateSteps(Json steps);

// Positions aimed at an older list move to the latest list when the user did not name the
// older one and the positions fit the latest.
Json redirectStalePicks(Json steps, std::string_view request, const PlannerContext& context);

struct AnsweredBySummary {
  Json steps;
  bool replaced = false;  // the steps now read emails to answer the question
};

// A question about emails ("how much did they quote?") is answered by reading them, not by
// searching for the amount or showing them again.
AnsweredBySummary answerQuestionsBySummary(Json steps, std::string_view request,
                                           std::optional<std::string_view> latestListKey);

}  // namespace velmora
