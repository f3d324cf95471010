/*
 * Turns one user request into a validated plan, trying a label-deletion shortcut before involving
 * the model. planRequest checks the clock, splits off any label deletion and tries the shortcut,
 * then hands the rest to a PlanningRun. That run calls the model up to maxAttempts times. Each
 * answer is guarded, summarized and validated. A rejected plan, or a question the user's words
 * already answer, is appended to the conversation with the reasons for the next call. The run ends
 * with a plan, a question for the user, or a failure carrying the last reasons.
 */
#include "core/planning/planner.hpp"

#include <exception>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/json_depth.hpp"
#include "base/text.hpp"
#include "core/planning/date_boundaries.hpp"
#include "core/planning/guard_pipeline.hpp"
#include "core/planning/label_guards.hpp"
#include "core/planning/planner_context_block.hpp"
#include "core/planning/planner_response.hpp"
#include "core/planning/position_reference.hpp"
#include "core/planning/raw_steps.hpp"
#include "core/planning/validate_plan.hpp"
#include "core/planning/wording_check.hpp"
#include "core/planning/wording_terms.hpp"

namespace velmora {
namespace {

using Kind = PlannerOutcome::Kind;

PlannerOutcome failed(std::vector<std::string> reasons, int attempts) {
  return {.kind = Kind::Failed, .reasons = std::move(reasons), .attempts = attempts};
}

PlannerOutcome clarification(std::string question) {
  return {.kind = Kind::Clarification, .question = std::move(question)};
}

// "delete the label Receipts" needs no model: one delete_label step for an existing label.
std::optional<PlannerOutcome> labelDeletionShortcut(std::string_view request,
                                                    const PlannerContext& context) {
  // An empty optional means the request names no label to delete, and planning falls back to the
  // model.
  const auto label = findLabelToDelete(request, context);
  if (!label) return std::nullopt;
  const std::string summary =
      fmt::format("I will delete the label \"{}\" if it has no emails.", *label);
  const Json plan = {
      {"summaryForUser", summary},
      {"steps",
       Json::array({{{"type", "delete_label"}, {"stepId", "s1"}, {"labelName", *label}}})}};
  // The hand-built plan still passes through validatePlan with default options. A failure there
  // sends the request to the model instead of reporting errors.
  auto validated = validatePlan(plan, {});
  if (!validated.ok) return std::nullopt;
  return PlannerOutcome{
      .kind = Kind::Plan, .summaryForUser = summary, .steps = std::move(validated.steps)};
}

// Collects each entry's stepId; serves both previous results and draft batches, which validation
// then accepts as earlier steps.
std::vector<std::string> keysOf(const auto& entries) {
  std::vector<std::string> keys;
  for (const auto& entry : entries) keys.push_back(entry.stepId);
  return keys;
}

// The model's own answer as it gave it; never throws on odd text.
std::string answerText(const Json& response) {
  // Indent -1 gives a single line, and error_handler_t::replace substitutes invalid UTF-8 instead
  // of throwing.
  return response.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string questionOf(const Json& response) {
  // A missing or blank clarificationQuestion yields "", which consider treats as no question.
  return std::string(
      text::trim(raw_steps::textMember(response, "clarificationQuestion").value_or("")));
}

std::string joinNumbers(const std::vector<std::int64_t>& numbers, std::string_view separator) {
  return fmt::format("{}", fmt::join(numbers, separator));
}

std::string rejectionMessage(const std::vector<std::string>& reasons) {
  return "That plan was rejected for these reasons:\n- " + text::join(reasons, "\n- ") +
         "\nReturn a corrected plan as JSON.";
}

std::string positionsMessage(const std::vector<std::int64_t>& positions, std::string_view key) {
  // Doubled braces are fmt escapes. For positions 2 and 5 of list s1 the target reads
  // {"kind":"resultOfStep","stepId":"s1","pick":{"positions":[2,5]}}.
  return fmt::format(
      "Do not ask a question. After a numbered list, the user's numbers are positions in that "
      "list: they mean exactly emails {} of \"{}\". Plan the action they asked for with the target "
      "{{\"kind\":\"resultOfStep\",\"stepId\":\"{}\",\"pick\":{{\"positions\":[{}]}}}}. Return the "
      "plan as JSON.",
      joinNumbers(positions, ", "), key, key, joinNumbers(positions, ","));
}

constexpr std::string_view kAddressInstruction =
    "Do not ask a question and do not offer text to copy and paste. The user gave an address and "
    "asked for an email: return ONE draft_new_email step (to: the address they typed, "
    "instruction: what they asked it to say, details: the emails they want details from, if "
    "any). It only creates a draft for them to review. Return the corrected plan as JSON.";

// Writing words without reply words count as a new email; "reply to her" does not.
bool asksForNewEmail(std::string_view request) {
  return wording::writingWordsPattern().test(request) &&
         !wording::replyWordsPattern().test(request);
}

// One conversation with the model about one request.
class PlanningRun {
 public:
  // wording_ is computed from request_, so request_ must stay declared first, since members
  // initialize in declaration order.
  PlanningRun(std::string request, bool deleteEmptyLabel, ai::LlmClient& llm,
              const PlannerContext& context, const PlannerOptions& options,
              const DateBoundaries& boundaries)
      : request_(std::move(request)),
        wording_(wording::planningWording(request_, context)),
        deleteEmptyLabel_(deleteEmptyLabel),
        llm_(llm),
        context_(context),
        options_(options),
        validation_{.maxEmailsPerConfirmation = options.maxEmailsPerConfirmation,
                    .priorEmailProducingStepIds = keysOf(context.previousResults),
                    .priorDraftProducingStepIds = keysOf(context.previousDraftBatches),
                    .allowSameTurnDraftAndSend = options.allowSameTurnDraftAndSend},
        messages_{{"system", plannerSystemMessage(context, boundaries)}, {"user", request_}} {}

  PlannerOutcome run() {
    for (int attempt = 1; attempt <= options_.maxAttempts; ++attempt) {
      Json response = Json::object();
      try {
        Json answer = llm_.generateStructured({messages_, plannerResponseSchema()});
        if (!answer.is_null()) response = std::move(answer);
      } catch (const ai::ModelCallError& error) {
        PlannerOutcome outcome = failed({error.what()}, attempt);
        outcome.modelFailure = error.cause();
        return outcome;
      } catch (const std::exception& error) {
        return failed({error.what()}, attempt);
      }
      if (!nestingAtMost(response)) {
        return failed({"The AI's answer was nested too deeply to read."}, attempt);
      }
      if (auto outcome = consider(response, attempt)) return std::move(*outcome);
    }
    // Reached only when every attempt was asked again. With maxAttempts below 1 no call is made
    // and the reasons are empty.
    return failed(lastReasons_, options_.maxAttempts);
  }

 private:
  // An outcome, or nothing when the model is asked again.
  std::optional<PlannerOutcome> consider(const Json& response, int attempt) {
    GuardedSteps guarded =
        guardModelSteps(response, {request_, wording_, context_, deleteEmptyLabel_});
    const std::string summary = composePlanSummary(
        std::string(raw_steps::textMember(response, "summaryForUser").value_or("")),
        guarded.changes);
    // Only an empty step list is treated as a non-plan. A question goes to answerQuestion. A
    // new-email request with no address in the wording asks the user for one instead of validating
    // an empty plan.
    if (guarded.steps.empty()) {
      const std::string question = questionOf(response);
      if (!question.empty()) return answerQuestion(response, question, attempt);
      if (asksForNewEmail(request_) && !wording::emailAddressPattern().test(wording_)) {
        return clarification("What email address should I send it to?");
      }
    }
    std::optional<PlannerOutcome> outcome =
        validateOrRepair(response, summary, std::move(guarded.steps), attempt);
    if (outcome) outcome->searchesCapped = guarded.changes.searchesCapped;
    return outcome;
  }

  // The model asked instead of planning. Where the user's words already answer it (positions
  // in the list just shown, an address to write to) it is asked again, except on the last
  // attempt; otherwise the question goes to the user.
  std::optional<PlannerOutcome> answerQuestion(const Json& response, const std::string& question,
                                               int attempt) {
    // On the last attempt the question goes straight to the user, since no call would remain to
    // answer a retry.
    if (attempt >= options_.maxAttempts) return clarification(question);
    if (!context_.pendingClarification) {
      // positionsNamed has a value only when latestShownList found a list, so the dereference
      // below has a non-null pointer.
      if (const auto positions = positionsNamed()) {
        askAgain(response,
                 {"The user's words already name the emails, so a clarification was returned "
                  "instead of a plan."},
                 positionsMessage(*positions, latestShownList(context_)->stepId));
        return std::nullopt;
      }
    }
    if (wording::emailAddressPattern().test(request_) && asksForNewEmail(request_)) {
      askAgain(response,
               {"The user gave an email address and asked for an email, so a clarification was "
                "returned instead of a plan."},
               std::string(kAddressInstruction));
      return std::nullopt;
    }
    return clarification(question);
  }

  std::optional<PlannerOutcome> validateOrRepair(const Json& response, const std::string& summary,
                                                 Json steps, int attempt) {
    Json candidate = Json::object();
    // Validation gets "Plan" in place of an empty summary, but the outcome keeps the original,
    // possibly empty, summary.
    candidate["summaryForUser"] = summary.empty() ? "Plan" : summary;
    candidate["steps"] = std::move(steps);
    auto validated = validatePlan(candidate, validation_);
    std::vector<std::string> reasons = std::move(validated.errors);
    if (validated.ok) {
      // Schema and rule errors come first. Only a plan that passes them is checked against the
      // user's wording, and either list of reasons goes back to the model.
      reasons = checkPlanAgainstWording(validated.steps, wording_, context_.pendingClarification,
                                        request_);
      if (reasons.empty()) {
        return PlannerOutcome{.kind = Kind::Plan,
                              .summaryForUser = summary,
                              .steps = std::move(validated.steps),
                              .attempts = attempt};
      }
    }
    askAgain(response, reasons, rejectionMessage(reasons));
    return std::nullopt;
  }

  std::optional<std::vector<std::int64_t>> positionsNamed() const {
    const PreviousResult* latest = latestShownList(context_);
    if (latest == nullptr) return std::nullopt;
    return parsePositionReference(request_, latest->count);
  }

  // The model sees its own answer as it gave it, then what to change.
  void askAgain(const Json& response, std::vector<std::string> reasons, std::string message) {
    // Each retry adds two turns, the model's answer and then the correction. lastReasons_ holds
    // only the latest reasons.
    lastReasons_ = std::move(reasons);
    messages_.push_back({"assistant", answerText(response)});
    messages_.push_back({"user", std::move(message)});
  }

  const std::string request_;
  const std::string wording_;
  const bool deleteEmptyLabel_;
  ai::LlmClient& llm_;
  // context_ and options_ are references, so a run must not outlive its arguments. planRequest
  // builds and runs it in one expression.
  const PlannerContext& context_;
  const PlannerOptions& options_;
  const PlanValidationOptions validation_;
  std::vector<ai::ChatMessage> messages_;
  std::vector<std::string> lastReasons_;
};

}  // namespace

PlannerOutcome planRequest(std::string_view request, ai::LlmClient& llm,
                           const PlannerContext& context, const PlannerOptions& options) {
  // An unparsable nowIso fails before any model call, with attempts 0.
  const auto now = time::parseIso(context.nowIso);
  if (!now) {
    return failed(
        {fmt::format("The current time \"{}\" is not an ISO 8601 UTC time.", context.nowIso)}, 0);
  }
  LabelDeletionSplit split = splitLabelDeletion(request);
  // Both the shortcut and the run receive the request with the deletion split off; the run also
  // gets the deletion flag for the guards.
  if (auto shortcut = labelDeletionShortcut(split.request, context)) return std::move(*shortcut);
  // A missing time zone falls back to UTC for the date boundaries.
  const DateBoundaries boundaries = computeDateBoundaries(*now, context.timeZone.value_or("UTC"));
  return PlanningRun(std::move(split.request), split.deleteEmptyLabel, llm, context, options,
                     boundaries)
      .run();
}

ai::StructuredRequest plannerWarmUpRequest() {
  // Carries only the stable system prefix, with no context or user turn, so the cached prefix
  // matches every later planning request.
  return {{{"system", plannerStablePrefix()}}, plannerResponseSchema()};
}

}  // namespace velmora
