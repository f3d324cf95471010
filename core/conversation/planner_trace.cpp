/*
 * Serialises one planner call for the troubleshooting log: the turn, the user's message, the
 * context the planner was given and what it returned. contextJson flattens PlannerContext member
 * by member, and to_json writes only the outcome members that fit its kind.
 */
#include "base/json_members.hpp"
#include "core/conversation/turn_outcome.hpp"

namespace velmora {
namespace {

Json contextJson(const PlannerContext& context) {
  Json json;
  json["nowIso"] = context.nowIso;
  json_members::putOptional(json, "timeZone", context.timeZone);
  json_members::putOptional(json, "existingLabelNames", context.existingLabelNames);
  json_members::putOptional(json, "existingLabelSizes", context.existingLabelSizes);
  json["uploadedDocumentNames"] = context.uploadedDocumentNames;
  // previousResults and previousDraftBatches are always written, as empty arrays when there are
  // none, while respondingTo, justSummarized and pendingClarification appear only when they are
  // set.
  json["previousResults"] = Json::array();
  for (const PreviousResult& result : context.previousResults) {
    Json entry = {
        {"stepId", result.stepId}, {"description", result.description}, {"count", result.count}};
    // The key is written only when true, so an entry without it reads as not flagged.
    if (result.notShownYet) entry["notShownYet"] = true;
    json_members::putOptional(entry, "pendingDraftInstruction", result.pendingDraftInstruction);
    json["previousResults"].push_back(std::move(entry));
  }
  json["previousDraftBatches"] = Json::array();
  for (const PreviousDraftBatch& batch : context.previousDraftBatches) {
    json["previousDraftBatches"].push_back(
        {{"stepId", batch.stepId}, {"description", batch.description}, {"count", batch.count}});
  }
  json["recentUserRequests"] = context.recentUserRequests;
  if (context.respondingTo) {
    json["respondingTo"] = {{"stepId", context.respondingTo->stepId},
                            {"description", context.respondingTo->description},
                            {"positions", context.respondingTo->positions}};
  }
  if (context.justSummarized) {
    json["justSummarized"] = {{"stepId", context.justSummarized->stepId},
                              {"description", context.justSummarized->description}};
  }
  if (context.pendingClarification) {
    json["pendingClarification"] = {
        {"originalRequest", context.pendingClarification->originalRequest},
        {"question", context.pendingClarification->question}};
  }
  json["allowSameTurnDraftAndSend"] = context.allowSameTurnDraftAndSend;
  return json;
}

}  // namespace

void to_json(Json& json, const PlannerTrace& trace) {
  Json outcome = {{"kind", trace.outcomeKind}};
  // Only a plan carries a summary, steps and attempts, and a clarification carries only its
  // question. Every other kind, "failed" included, is logged with reasons and attempts.
  if (trace.outcomeKind == "plan") {
    outcome["summaryForUser"] = trace.summaryForUser;
    outcome["steps"] = trace.steps;
    outcome["attempts"] = trace.attempts;
  } else if (trace.outcomeKind == "clarification") {
    outcome["question"] = trace.question;
  } else {
    outcome["reasons"] = trace.reasons;
    outcome["attempts"] = trace.attempts;
  }
  // Replaces whatever json held with one object of four members.
  json = {{"turn", trace.turn},
          {"userMessage", trace.userMessage},
          {"context", contextJson(trace.context)},
          {"outcome", std::move(outcome)}};
}

}  // namespace velmora
