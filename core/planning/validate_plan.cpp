/*
 * Validates a candidate plan in two stages: the JSON shape is checked against the plan form and
 * every problem found is reported, and only a well-formed plan goes on to the rules across steps.
 * Those rules walk the steps in order with a Producers record of what earlier steps and earlier
 * turns make available, so a step can only name what came before it. A plan passing both stages
 * becomes validated steps in plan order; any error rejects the whole plan with no steps.
 */
#include "core/planning/validate_plan.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "base/schema.hpp"
#include "core/planning/plan_forms.hpp"

namespace velmora {
namespace {

using Keys = std::vector<std::string_view>;

bool contains(const Keys& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

Keys keysOf(const std::vector<std::string>& ids) {
  return Keys(ids.begin(), ids.end());
}

// What the steps seen so far make available to the steps after them.
struct Producers {
  Keys seenStepIds;
  Keys emailProducers;
  Keys draftProducers;
  // Seeded with the same prior email-list keys as emailProducers but never grown, so send_drafts
  // may name an earlier turn's list but not a list searched or shown in this plan.
  Keys priorEmailLists;
};

void checkTarget(const PlanStep& step, const Producers& producers, std::int64_t max,
                 std::vector<std::string>& errors) {
  const StepTarget* target = stepTargetOf(step);
  if (target == nullptr) return;
  if (target->kind == StepTarget::Kind::ResultOfStep &&
      !contains(producers.emailProducers, *target->stepId)) {
    errors.push_back(fmt::format(
        "Step \"{}\" references \"{}\", which is not an earlier step that produces emails.",
        step.stepId, *target->stepId));
  }
  if (target->kind == StepTarget::Kind::Query && target->query->limit > max) {
    errors.push_back(fmt::format("Step \"{}\" targets {} emails; the limit is {}.", step.stepId,
                                 *target->query->limit, max));
  }
}

void checkSearch(const PlanStep& step, std::int64_t max, std::vector<std::string>& errors) {
  if (step.type == StepType::SearchEmails && step.query->limit > max) {
    errors.push_back(fmt::format("Step \"{}\" requests {} emails; the limit is {}.", step.stepId,
                                 *step.query->limit, max));
  }
}

void checkSend(const PlanStep& step, const Producers& producers, std::vector<std::string>& errors) {
  if (step.type != StepType::SendDrafts) return;
  const std::string& source = *step.draftsFromStep;
  // Same-turn draft steps reach draftProducers only when allowSameTurnDraftAndSend is set (see
  // record), so by default only earlier turns' draft batches or email lists pass.
  if (contains(producers.draftProducers, source) || contains(producers.priorEmailLists, source)) {
    return;
  }
  errors.push_back(fmt::format(
      "Step \"{}\" references drafts from \"{}\", which is not an earlier turn's reviewed draft "
      "batch or an earlier list of the user's drafts. Sending must refer to drafts already "
      "created and reviewed, or already shown to the user, in an earlier message, never drafts "
      "created or found in this same request.",
      step.stepId, source));
}

void record(const PlanStep& step, const PlanValidationOptions& options, Producers& producers) {
  producers.seenStepIds.push_back(step.stepId);
  if (step.type == StepType::SearchEmails || step.type == StepType::ShowEmails) {
    producers.emailProducers.push_back(step.stepId);
  }
  const bool drafts = step.type == StepType::DraftReplies || step.type == StepType::DraftNewEmail;
  if (drafts && options.allowSameTurnDraftAndSend) producers.draftProducers.push_back(step.stepId);
}

// Rules across steps: ids unique, references backwards only, limits, sending only what an
// earlier message produced.
std::vector<std::string> checkSteps(const std::vector<PlanStep>& steps,
                                    const PlanValidationOptions& options) {
  const std::int64_t max = options.maxEmailsPerConfirmation;
  // Earlier turns' email lists count as producers from the start, so a target can name "t2-s1"
  // from the first step on; seenStepIds starts empty because duplicates are only looked for within
  // this plan.
  Producers producers{{},
                      keysOf(options.priorEmailProducingStepIds),
                      keysOf(options.priorDraftProducingStepIds),
                      keysOf(options.priorEmailProducingStepIds)};
  std::vector<std::string> errors;
  for (const auto& step : steps) {
    // A duplicate is reported but still checked and recorded like any other step, so one pass can
    // collect several errors.
    if (contains(producers.seenStepIds, step.stepId)) {
      errors.push_back(fmt::format("Duplicate stepId \"{}\".", step.stepId));
    }
    checkTarget(step, producers, max, errors);
    checkSearch(step, max, errors);
    checkSend(step, producers, errors);
    // Recording after the checks keeps a step from naming itself: a step "s1" whose target is
    // resultOfStep "s1" fails because "s1" is not yet an email producer.
    record(step, options, producers);
  }
  return errors;
}

PlanValidationResult rejected(std::vector<std::string> errors) {
  return {false, {}, std::move(errors)};
}

}  // namespace

PlanValidationResult validatePlan(const Json& candidate, const PlanValidationOptions& options) {
  auto checked = schema::check(planForm(), candidate);
  if (!checked.ok()) {
    std::vector<std::string> errors;
    errors.reserve(checked.problems.size());
    for (const auto& problem : checked.problems) {
      errors.push_back(schema::describe(problem, "plan"));
    }
    return rejected(std::move(errors));
  }
  auto plan = checked.value.get<Plan>();
  auto errors = checkSteps(plan.steps, options);
  if (!errors.empty()) return rejected(std::move(errors));
  // ok with no errors; each step is moved out of the parsed plan into its validated form.
  PlanValidationResult result{true, {}, {}};
  result.steps.reserve(plan.steps.size());
  for (auto& step : plan.steps) result.steps.push_back(validatedStepOf(std::move(step)));
  return result;
}

}  // namespace velmora
