#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/planning/plan.hpp"
#include "core/planning/planner_context.hpp"

namespace velmora {

// Checks a validated plan against what the user wrote: a reply asked for but not planned, an
// answer to a question that drops the original action, replies nobody asked for, and new
// e-mails to addresses the user never typed. Each message tells the model what to change;
// none means the plan stands.
std::vector<std::string> checkPlanAgainstWording(
    const std::vector<ValidatedStep>& steps, std::string_view planningWording,
    const std::optional<PendingClarification>& pendingClarification, std::string_view request);

}  // namespace velmora
