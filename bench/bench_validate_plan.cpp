/*
 * Measures how long validatePlan takes on a fixed three-step plan: a search, a show of positions 1
 * to 3 of that search, and replies drafted for the shown step. The plan must pass, and a rejection
 * stops the benchmark with an error instead of timing the failure path.
 */
#include <benchmark/benchmark.h>

#include "core/planning/validate_plan.hpp"

namespace velmora {
namespace {

// A typical request: find the unread mail from a sender, show it, then draft replies.
const Json& typicalPlan() {
  static const Json plan = Json::parse(R"({
    "summaryForUser": "I will find Ann's unread emails, show them and draft replies.",
    "steps": [
      {"type": "search_emails", "stepId": "s1",
       "query": {"fromContains": "ann", "receivedAfter": "2026-12-01T00:00:00Z",
                 "isUnread": true, "limit": 10}},
      {"type": "show_emails", "stepId": "s2",
       "target": {"kind": "resultOfStep", "stepId": "s1", "pick": {"positions": [1, 2, 3]}}},
      {"type": "draft_replies", "stepId": "s3",
       "target": {"kind": "resultOfStep", "stepId": "s2"},
       "instruction": "Thank her and confirm the meeting."}
    ]
  })");
  return plan;
}

// Two prior step ids are supplied, so validation runs against a non-empty set of earlier
// email-producing steps.
void validateTypicalPlan(benchmark::State& state) {
  PlanValidationOptions options;
  options.priorEmailProducingStepIds = {"t1-s1", "t2-s1"};
  for (auto _ : state) {
    auto result = validatePlan(typicalPlan(), options);
    if (!result.ok) state.SkipWithError("the typical plan was rejected");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(validateTypicalPlan);

}  // namespace
}  // namespace velmora
