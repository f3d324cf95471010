/*
 * Connects the model's planning answer to JSON. A PlannerResponse converts to and from JSON
 * through one shared member list. The same shape is also expressed as a schema, which is turned
 * into a JSON Schema document for the model. Any answer is checked against that schema before it
 * is converted into the typed struct.
 */
#include "core/planning/planner_response.hpp"

#include "base/json_members.hpp"
#include "core/planning/plan_forms.hpp"

namespace velmora {

namespace {

// One member list drives both the writer and the reader, so the two directions always use the same
// three names.
template <typename Response, typename Visit>
void forEachMember(Response& response, Visit visit) {
  visit("summaryForUser", response.summaryForUser);
  visit("steps", response.steps);
  visit("clarificationQuestion", response.clarificationQuestion);
}

}  // namespace

void to_json(Json& json, const PlannerResponse& response) {
  json = Json::object();
  forEachMember(response, json_members::Writer{json});
}

void from_json(const Json& json, PlannerResponse& response) {
  forEachMember(response, json_members::Reader{json});
}

// Function-local statics build the form and its schema document once, on first use.
const schema::Schema& plannerResponseForm() {
  static const schema::Schema form = schema::object({
      {"summaryForUser", schema::string()},
      {"steps", schema::array(planStepForm()).max(20)},
      {"clarificationQuestion", schema::string().optional()},
  });
  return form;
}

const Json& plannerResponseSchema() {
  static const Json document = schema::toJsonSchemaDocument(plannerResponseForm());
  return document;
}

PlannerResponseCheck checkPlannerResponse(const Json& answer) {
  auto checked = schema::check(plannerResponseForm(), answer);
  if (!checked.ok()) return {std::nullopt, std::move(checked.problems)};
  // The typed value is read only after the check passed, so a failing answer returns its problems
  // and no response.
  return {checked.value.get<PlannerResponse>(), {}};
}

}  // namespace velmora
