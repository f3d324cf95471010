#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace velmora {

// What to look for in the mailbox. Every condition present must hold; absent ones do not
// filter. Members keep this order in JSON.
struct MailQuery {
  std::optional<std::string> fromContains;
  std::optional<std::vector<std::string>> fromAnyOf;  // exact sender addresses, any case
  std::optional<std::string> toContains;
  std::optional<std::string> subjectContains;
  std::optional<std::string> text;            // subject or body
  std::optional<std::string> topic;           // judged by meaning
  std::optional<std::string> receivedAfter;   // ISO 8601 UTC
  std::optional<std::string> receivedBefore;  // ISO 8601 UTC
  std::optional<std::string> label;
  std::optional<bool> hasAttachment;
  std::optional<bool> isUnread;
  std::optional<bool> needsReply;
  // At most this many emails, newest first. Absent only where a query counts rather than
  // lists (a count has no limit).
  std::optional<std::int64_t> limit;

  bool operator==(const MailQuery&) const = default;
};

// Absent members are left out of the JSON. from_json expects a value already checked
// against the query's shape; a member of the wrong type throws Json's type error.
void to_json(Json& json, const MailQuery& query);
void from_json(const Json& json, MailQuery& query);

}  // namespace velmora
