/*
 * Converts both draft requests to and from JSON objects whose members are named like their fields.
 * Every member is required on reading, so at() throws on a missing one, and to_json replaces
 * whatever json held with a fresh object.
 */
#include "mail/model/draft_requests.hpp"

namespace velmora {

void to_json(Json& json, const NewDraftRequest& request) {
  json = Json::object();
  json["to"] = request.to;
  json["subject"] = request.subject;
  json["bodyText"] = request.bodyText;
}

void from_json(const Json& json, NewDraftRequest& request) {
  json.at("to").get_to(request.to);
  json.at("subject").get_to(request.subject);
  json.at("bodyText").get_to(request.bodyText);
}

void to_json(Json& json, const ReplyDraftRequest& request) {
  json = Json::object();
  json["inReplyToMessageId"] = request.inReplyToMessageId;
  json["bodyText"] = request.bodyText;
}

void from_json(const Json& json, ReplyDraftRequest& request) {
  json.at("inReplyToMessageId").get_to(request.inReplyToMessageId);
  json.at("bodyText").get_to(request.bodyText);
}

}  // namespace velmora
