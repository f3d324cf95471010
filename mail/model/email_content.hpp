#pragma once

#include <string>
#include <vector>

#include "base/json.hpp"

namespace velmora {

// The body of one message as read from the mailbox.
struct EmailContent {
  std::string emailId;
  // Plain text with line feeds only; not yet unquoted, tidied or shortened
  // (prepareMessageText does that).
  std::string bodyText;
  std::vector<std::string> attachmentNames;  // in MIME order

  bool operator==(const EmailContent&) const = default;
};

void to_json(Json& json, const EmailContent& content);
void from_json(const Json& json, EmailContent& content);

}  // namespace velmora
