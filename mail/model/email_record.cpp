/*
 * Checks a record's labels and converts records to and from JSON. from and to go through the
 * EmailAddress conversions, and every member is required, so a record missing any of them makes
 * at() throw.
 */
#include "mail/model/email_record.hpp"

#include <algorithm>

namespace velmora {

// A linear scan with exact comparison, so "inbox" does not find INBOX.
bool hasLabel(const EmailRecord& record, std::string_view label) {
  return std::find(record.labels.begin(), record.labels.end(), label) != record.labels.end();
}

void to_json(Json& json, const EmailRecord& record) {
  json = Json::object();
  json["id"] = record.id;
  json["threadId"] = record.threadId;
  json["from"] = record.from;
  json["to"] = record.to;
  json["subject"] = record.subject;
  json["snippet"] = record.snippet;
  json["receivedAt"] = record.receivedAt;
  json["isUnread"] = record.isUnread;
  json["labels"] = record.labels;
}

void from_json(const Json& json, EmailRecord& record) {
  json.at("id").get_to(record.id);
  json.at("threadId").get_to(record.threadId);
  json.at("from").get_to(record.from);
  json.at("to").get_to(record.to);
  json.at("subject").get_to(record.subject);
  json.at("snippet").get_to(record.snippet);
  json.at("receivedAt").get_to(record.receivedAt);
  json.at("isUnread").get_to(record.isUnread);
  json.at("labels").get_to(record.labels);
}

}  // namespace velmora
