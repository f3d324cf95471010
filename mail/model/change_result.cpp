/*
 * Converts ChangeResult to and from a JSON object. emailId and succeeded are required, so
 * from_json throws from at() when either is missing, while errorMessage goes through the
 * optional-member helpers.
 */
#include "mail/model/change_result.hpp"

#include "base/json_members.hpp"

namespace velmora {

void to_json(Json& json, const ChangeResult& result) {
  json = Json::object();
  json["emailId"] = result.emailId;
  json["succeeded"] = result.succeeded;
  json_members::putOptional(json, "errorMessage", result.errorMessage);
}

void from_json(const Json& json, ChangeResult& result) {
  json.at("emailId").get_to(result.emailId);
  json.at("succeeded").get_to(result.succeeded);
  json_members::getOptional(json, "errorMessage", result.errorMessage);
}

}  // namespace velmora
