#pragma once

#include "base/json.hpp"
#include "mail/model/email_content.hpp"
#include "mail/model/email_record.hpp"

namespace velmora {

// The record of a message read in Gmail's "metadata" format (From, To, Subject).
EmailRecord gmailSummary(const Json& message);
// The body of a message read in Gmail's "full" format: the plain parts, else the HTML parts as
// text; attachments by file name in tree order.
EmailContent gmailContent(const std::string& emailId, const Json& message);

}  // namespace velmora
