/*
 * Turns executor events and reports into JSON. EventName maps each ExecutorEvent alternative to
 * its type string, and EventMembers writes that alternative's fields. For an event, to_json first
 * writes the type and then lets the members visitor add to the same object. StepReport and
 * DraftBatchEntry are written as fresh objects, and their optional members are added through
 * putOptional.
 */
#include "core/execution/executor_types.hpp"

#include "base/json_members.hpp"

namespace velmora {
namespace {

// There is one call operator per variant alternative, because std::visit requires the visitor to
// accept every alternative. An alternative added to ExecutorEvent without a name here will not
// compile.
struct EventName {
  std::string operator()(const ResultsEvent&) const { return "results"; }
  std::string operator()(const CountEvent&) const { return "count"; }
  std::string operator()(const SummaryEvent&) const { return "summary"; }
  std::string operator()(const SearchNoteEvent&) const { return "search_note"; }
  std::string operator()(const LabelMatchedEvent&) const { return "label_matched"; }
  std::string operator()(const SearchFallbackEvent&) const { return "search_fallback"; }
  std::string operator()(const StepFinishedEvent&) const { return "step_finished"; }
};

// Holds a reference to the object being filled, so each operator writes into the caller's Json
// instead of returning a new one.
struct EventMembers {
  Json& json;
  void operator()(const ResultsEvent& e) const {
    json["stepId"] = e.stepId;
    json["emails"] = e.emails;
  }
  void operator()(const CountEvent& e) const {
    json["stepId"] = e.stepId;
    json["count"] = e.count;
  }
  void operator()(const SummaryEvent& e) const {
    json["stepId"] = e.stepId;
    json["result"] = e.result;
    json["dataDestination"] = e.dataDestination;
  }
  void operator()(const SearchNoteEvent& e) const {
    json["stepId"] = e.stepId;
    json["examinedCount"] = e.examinedCount;
    json["truncated"] = e.truncated;
  }
  void operator()(const LabelMatchedEvent& e) const {
    json["stepId"] = e.stepId;
    json["requested"] = e.requested;
    json["matched"] = e.matched;
  }
  void operator()(const SearchFallbackEvent& e) const {
    json["stepId"] = e.stepId;
    json["literalTerm"] = e.literalTerm;
    json["examinedCount"] = e.examinedCount;
  }
  // A finished step's fields are nested under report rather than spread at the top level, so this
  // event has no top-level stepId.
  void operator()(const StepFinishedEvent& e) const { json["report"] = e.report; }
};

}  // namespace

std::string eventTypeName(const ExecutorEvent& event) {
  return std::visit(EventName{}, event);
}

void to_json(Json& json, const StepReport& report) {
  // Resetting to an empty object drops anything the caller's Json held before.
  json = Json::object();
  json["stepId"] = report.stepId;
  json["stepType"] = report.stepType;
  json["status"] = report.status;
  json["message"] = report.message;
  json_members::putOptional(json, "affectedCount", report.affectedCount);
  json_members::putOptional(json, "failures", report.failures);
}

void to_json(Json& json, const DraftBatchEntry& entry) {
  json = Json::object();
  json["draftId"] = entry.draftId;
  json["sourceEmail"] = entry.sourceEmail;
  json["toDisplay"] = entry.toDisplay;
  json["subject"] = entry.subject;
  json_members::putOptional(json, "existingInMailbox", entry.existingInMailbox);
  json_members::putOptional(json, "bodyPreview", entry.bodyPreview);
}

void to_json(Json& json, const ExecutorEvent& event) {
  // The object starts with only the type member; the visitor below then adds the event's own
  // members beside it.
  json = Json{{"type", eventTypeName(event)}};
  std::visit(EventMembers{json}, event);
}

}  // namespace velmora
