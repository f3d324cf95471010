/*
 * Converts EmailContent to and from a JSON object; all three members are required on reading, and
 * attachmentNames keeps its order as an array.
 */
#include "mail/model/email_content.hpp"

namespace velmora {

void to_json(Json& json, const EmailContent& content) {
  json = Json::object();
  json["emailId"] = content.emailId;
  json["bodyText"] = content.bodyText;
  json["attachmentNames"] = content.attachmentNames;
}

void from_json(const Json& json, EmailContent& content) {
  json.at("emailId").get_to(content.emailId);
  json.at("bodyText").get_to(content.bodyText);
  json.at("attachmentNames").get_to(content.attachmentNames);
}

}  // namespace velmora
