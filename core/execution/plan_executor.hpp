#pragma once

#include <vector>

#include "core/execution/executor_types.hpp"
#include "core/planning/plan.hpp"

namespace velmora {

// Runs one validated plan, step after step, against the mailbox: asks for every change,
// reports each step, and returns what the conversation should remember. Blocks while a
// confirmation or a draft review waits for the user. Keeps nothing between runs; an error
// inside a step becomes that step's failed report and the next step runs.
class PlanExecutor {
 public:
  ExecutionResult run(const std::vector<ValidatedStep>& steps, const ExecutorOptions& options);
};

}  // namespace velmora
