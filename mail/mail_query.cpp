/*
 * Maps a MailQuery to and from a JSON object member by member, using the same thirteen keys in the
 * same order in both directions, so a query written by to_json reads back through from_json. The
 * json_members helpers putOptional and getOptional handle each optional member, and adding a
 * member to MailQuery needs a matching line in each function under the same key.
 */
#include "mail/mail_query.hpp"

#include "base/json_members.hpp"

namespace velmora {

using json_members::getOptional;
using json_members::putOptional;

void to_json(Json& json, const MailQuery& query) {
  // Starting from an empty object drops whatever the Json held before, so only the query's members
  // remain in it.
  json = Json::object();
  putOptional(json, "fromContains", query.fromContains);
  putOptional(json, "fromAnyOf", query.fromAnyOf);
  putOptional(json, "toContains", query.toContains);
  putOptional(json, "subjectContains", query.subjectContains);
  putOptional(json, "text", query.text);
  putOptional(json, "topic", query.topic);
  putOptional(json, "receivedAfter", query.receivedAfter);
  putOptional(json, "receivedBefore", query.receivedBefore);
  putOptional(json, "label", query.label);
  putOptional(json, "hasAttachment", query.hasAttachment);
  putOptional(json, "isUnread", query.isUnread);
  putOptional(json, "needsReply", query.needsReply);
  putOptional(json, "limit", query.limit);
}

void from_json(const Json& json, MailQuery& query) {
  getOptional(json, "fromContains", query.fromContains);
  getOptional(json, "fromAnyOf", query.fromAnyOf);
  getOptional(json, "toContains", query.toContains);
  getOptional(json, "subjectContains", query.subjectContains);
  getOptional(json, "text", query.text);
  getOptional(json, "topic", query.topic);
  getOptional(json, "receivedAfter", query.receivedAfter);
  getOptional(json, "receivedBefore", query.receivedBefore);
  getOptional(json, "label", query.label);
  getOptional(json, "hasAttachment", query.hasAttachment);
  getOptional(json, "isUnread", query.isUnread);
  getOptional(json, "needsReply", query.needsReply);
  getOptional(json, "limit", query.limit);
}

}  // namespace velmora
