/*
 * Two stages of planning are timed, without any model. One builds the planner's system message
 * from a full conversation context. The other runs a fixed ten-step model answer through the
 * guard, plan validation and the wording check. The context, and the request's wording, are built
 * once before each loop.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/planning/date_boundaries.hpp"
#include "core/planning/guard_pipeline.hpp"
#include "core/planning/planner_context_block.hpp"
#include "core/planning/validate_plan.hpp"
#include "core/planning/wording_check.hpp"
#include "core/planning/wording_terms.hpp"

namespace velmora {
namespace {

// Everything a long conversation remembers: twenty labels with sizes, six lists (one
// counted, one with a pending reply draft), six draft batches, four recent requests, an open
// question and three documents.
PlannerContext fullContext() {
  PlannerContext context;
  context.nowIso = "2026-12-15T09:30:00.000Z";
  context.timeZone = "Europe/London";
  // emplace makes both optionals present but empty, so the loop below can fill them.
  context.existingLabelNames.emplace();
  context.existingLabelSizes.emplace();
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Label " + std::to_string(i);
    context.existingLabelNames->push_back(name);
    (*context.existingLabelSizes)[name] = i * 7;
  }
  for (int turn = 1; turn <= 6; ++turn) {
    // Keys run from t1-s1 to t6-s1. The answer below refers back to t5-s1 and t6-s1.
    const std::string key = "t" + std::to_string(turn) + "-s1";
    context.previousResults.push_back({.stepId = key,
                                       .description = "I will show the emails from John.",
                                       .count = 10 + turn,
                                       .notShownYet = turn == 2});
    context.previousDraftBatches.push_back(
        {.stepId = "t" + std::to_string(turn) + "-s2", .description = "drafts", .count = 2});
  }
  // back() is the t6-s1 list, so it alone carries the pending reply draft.
  context.previousResults.back().pendingDraftInstruction = "confirm the meeting on Friday";
  context.recentUserRequests = {"show me the last 16 emails from John",
                                "how many unread emails do I have?", "summarize the first three",
                                "reply to 1 and 3"};
  // The context is replying to emails 1 and 3 of t6-s1, the same positions that step s9 picks.
  context.respondingTo = RespondingTo{"t6-s1", "emails 1, 3", {1, 3}};
  context.justSummarized = JustSummarized{"t6-s1", "emails 1, 2, 3"};
  context.pendingClarification =
      PendingClarification{"archive the old ones", "Which emails should I archive?"};
  context.uploadedDocumentNames = {"prices.pdf", "terms.docx", "notes.md"};
  return context;
}

const Json& tenStepAnswer() {
  static const Json answer = Json::parse(R"({
    "summaryForUser": "I will find John's emails, file them and reply to two of them.",
    "steps": [
      {"type":"search_emails","stepId":"s1","query":{"fromContains":"John","isUnread":false,
       "needsReply":false,"limit":10}},
      {"type":"show_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1",
       "pick":{"positions":[1,2,3]}}},
      {"type":"summarize_emails","stepId":"s3","target":{"kind":"resultOfStep","stepId":"s2"},
       "instruction":"focus on deadlines"},
      {"type":"count_emails","stepId":"s4","query":{"label":"Label 3","fromContains":"John"}},
      {"type":"create_label","stepId":"s5","labelName":"John"},
      {"type":"move_emails","stepId":"s6","target":{"kind":"resultOfStep","stepId":"s1"},
       "destinationLabel":"John"},
      {"type":"mark_read_state","stepId":"s7","target":{"kind":"resultOfStep","stepId":"t6-s1",
       "pick":{"positions":[2]}},"markAsRead":true},
      {"type":"archive_emails","stepId":"s8","target":{"kind":"resultOfStep","stepId":"t5-s1"}},
      {"type":"draft_replies","stepId":"s9","target":{"kind":"resultOfStep","stepId":"t6-s1",
       "pick":{"positions":[1,3]}},"instruction":"Say I will come"},
      {"type":"draft_new_email","stepId":"s10","to":["ann@example.com"],
       "instruction":"Tell Ann about the meeting"}
    ]
  })");
  return answer;
}

void buildPlannerMessages(benchmark::State& state) {
  const PlannerContext context = fullContext();
  // The fixed ISO string is parsed once. The loop recomputes the date boundaries each time, so
  // their cost is part of the measurement.
  const auto now = *time::parseIso(context.nowIso);
  for (auto _ : state) {
    const auto boundaries = computeDateBoundaries(now, *context.timeZone);
    benchmark::DoNotOptimize(plannerSystemMessage(context, boundaries));
  }
}
BENCHMARK(buildPlannerMessages)->Unit(benchmark::kMicrosecond);

void guardAndCheckTenSteps(benchmark::State& state) {
  const PlannerContext context = fullContext();
  const std::string request =
      "Find John's emails, file them under John, mark the second one as read, archive the "
      "earlier list and reply to 1 and 3 politely. Make it sound warm. Also email "
      "ann@example.com about the meeting.";
  // The wording is derived once outside the loop, so only the guard, validation and check are
  // timed.
  const std::string wording = wording::planningWording(request, context);
  PlanValidationOptions options;
  // Every earlier list id is passed as a prior email-producing step. Without this, the answer's
  // references to t5-s1 and t6-s1 could not be validated.
  for (const PreviousResult& list : context.previousResults) {
    options.priorEmailProducingStepIds.push_back(list.stepId);
  }
  for (auto _ : state) {
    GuardedSteps guarded = guardModelSteps(tenStepAnswer(), {request, wording, context, false});
    // The guarded steps are moved into a new candidate with its own summary. The answer's
    // summaryForUser is not used here.
    const Json candidate = {{"summaryForUser", "Plan"}, {"steps", std::move(guarded.steps)}};
    const auto validated = validatePlan(candidate, options);
    // The validated steps are checked against the wording, the open clarification and the original
    // request.
    benchmark::DoNotOptimize(
        checkPlanAgainstWording(validated.steps, wording, context.pendingClarification, request));
  }
}
BENCHMARK(guardAndCheckTenSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
