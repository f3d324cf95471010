#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "mail/model/email_address.hpp"

namespace velmora {

// One message as the core sees it. Providers build fresh records for every search, so a
// caller may keep one (labels included) after the mailbox has changed, as undo does.
struct EmailRecord {
  std::string id;  // unique within the mailbox; the key of every change
  std::string threadId;
  EmailAddress from;  // the address may be empty when the message had no From header
  std::vector<EmailAddress> to;
  std::string subject;  // "(no subject)" when the message has none
  std::string snippet;
  std::string receivedAt;  // ISO 8601 UTC with milliseconds: text order is time order
  bool isUnread = false;
  // System labels by their upper-case names (INBOX, UNREAD, STARRED, IMPORTANT, DRAFT, TRASH,
  // SENT, SPAM); user labels by the provider's identifier.
  std::vector<std::string> labels;

  bool operator==(const EmailRecord&) const = default;
};

// Whether the message carries the label, compared exactly.
bool hasLabel(const EmailRecord& record, std::string_view label);

void to_json(Json& json, const EmailRecord& record);
void from_json(const Json& json, EmailRecord& record);

}  // namespace velmora
