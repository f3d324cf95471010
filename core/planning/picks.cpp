/*
 * Serializes the pick records that narrow an earlier email or draft list to and from JSON. Each
 * type has one template that lists its keys and fields. to_json passes that list a
 * json_members::Writer and from_json passes it a json_members::Reader, so both directions always
 * use the same key names.
 */
#include "core/planning/picks.hpp"

#include "base/json_members.hpp"

namespace velmora {
namespace {

// Templated on Condition so one list serves a const record when writing and a mutable one when
// reading.
template <typename Condition, typename Visit>
void forEachConditionMember(Condition& condition, Visit visit) {
  visit("fromContains", condition.fromContains);
  visit("subjectContains", condition.subjectContains);
  visit("isUnread", condition.isUnread);
  visit("topic", condition.topic);
}

template <typename Pick, typename Visit>
void forEachEmailPickMember(Pick& pick, Visit visit) {
  visit("positions", pick.positions);
  visit("fromContains", pick.fromContains);
  visit("subjectContains", pick.subjectContains);
  visit("isUnread", pick.isUnread);
  visit("anyOf", pick.anyOf);
}

template <typename Pick, typename Visit>
void forEachDraftPickMember(Pick& pick, Visit visit) {
  visit("positions", pick.positions);
  visit("toContains", pick.toContains);
  visit("subjectContains", pick.subjectContains);
}

}  // namespace

void to_json(Json& json, const PickCondition& condition) {
  // Replaces whatever json held with an empty object before visiting, so no earlier keys survive
  // into the result.
  json = Json::object();
  forEachConditionMember(condition, json_members::Writer{json});
}

void from_json(const Json& json, PickCondition& condition) {
  forEachConditionMember(condition, json_members::Reader{json});
}

void to_json(Json& json, const EmailPick& pick) {
  json = Json::object();
  forEachEmailPickMember(pick, json_members::Writer{json});
}

void from_json(const Json& json, EmailPick& pick) {
  forEachEmailPickMember(pick, json_members::Reader{json});
}

void to_json(Json& json, const DraftPick& pick) {
  json = Json::object();
  forEachDraftPickMember(pick, json_members::Writer{json});
}

void from_json(const Json& json, DraftPick& pick) {
  forEachDraftPickMember(pick, json_members::Reader{json});
}

}  // namespace velmora
