/*
 * Converts MailQuery to and from JSON by handing each member and its JSON name to a json_members
 * Writer or Reader.
 */
#include "mail/model/mail_query.hpp"

#include "base/json_members.hpp"

namespace velmora {
namespace {

// As a template it takes a const query for writing and a mutable one for reading, so both
// directions share one list whose order is the JSON order.
template <typename Query, typename Visit>
void forEachMember(Query& query, Visit visit) {
  visit("fromContains", query.fromContains);
  visit("fromAnyOf", query.fromAnyOf);
  visit("toContains", query.toContains);
  visit("subjectContains", query.subjectContains);
  visit("text", query.text);
  visit("topic", query.topic);
  visit("receivedAfter", query.receivedAfter);
  visit("receivedBefore", query.receivedBefore);
  visit("label", query.label);
  visit("hasAttachment", query.hasAttachment);
  visit("isUnread", query.isUnread);
  visit("needsReply", query.needsReply);
  visit("limit", query.limit);
}

}  // namespace

// Starting from an empty object means a query with every member absent still writes {}.
void to_json(Json& json, const MailQuery& query) {
  json = Json::object();
  forEachMember(query, json_members::Writer{json});
}

void from_json(const Json& json, MailQuery& query) {
  forEachMember(query, json_members::Reader{json});
}

}  // namespace velmora
