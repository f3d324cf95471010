/*
 * Copies the PlanStep out of each validated step and hands the copies to a fresh ExecutionRun, so
 * no run state survives from one call to the next.
 */
#include "core/execution/plan_executor.hpp"

#include "core/execution/execution_run.hpp"

namespace velmora {

ExecutionResult PlanExecutor::run(const std::vector<ValidatedStep>& steps,
                                  const ExecutorOptions& options) {
  std::vector<PlanStep> planSteps;
  planSteps.reserve(steps.size());
  for (const ValidatedStep& validated : steps) planSteps.push_back(validated.step);
  return ExecutionRun(std::move(planSteps), options).run();
}

}  // namespace velmora
