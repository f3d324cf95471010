/*
 * Converts StepTarget to and from JSON: the kind is written as its string name, then query, stepId
 * and pick pass through one shared member list, so writing and reading always cover the same keys.
 */
#include "core/planning/step_target.hpp"

#include "base/error.hpp"
#include "base/json_members.hpp"

namespace velmora {

namespace {

template <typename Target, typename Visit>
void forEachMemberAfterKind(Target& target, Visit visit) {
  visit("query", target.query);
  visit("stepId", target.stepId);
  visit("pick", target.pick);
}

}  // namespace

void to_json(Json& json, const StepTarget& target) {
  json = {{"kind", target.kind == StepTarget::Kind::Query ? "query" : "resultOfStep"}};
  forEachMemberAfterKind(target, json_members::Writer{json});
}

void from_json(const Json& json, StepTarget& target) {
  const auto& kind = json.at("kind").get_ref<const std::string&>();
  if (kind == "query") {
    target.kind = StepTarget::Kind::Query;
  } else if (kind == "resultOfStep") {
    target.kind = StepTarget::Kind::ResultOfStep;
  } else {
    // Any other kind stops reading here with an Error, before any member is read.
    throw Error("The target kind \"" + kind + "\" is not known.");
  }
  forEachMemberAfterKind(target, json_members::Reader{json});
}

}  // namespace velmora
