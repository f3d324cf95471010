#pragma once

#include <string>
#include <vector>

#include "mail/email_content.hpp"
#include "mail/email_record.hpp"
#include "mail/gmail_mime.hpp"

namespace velmora {

// A message's header block parsed with GMime: encoded words and charsets decoded, addresses
// split. Id, time, labels and read state come from the server and are left to the caller.
EmailRecord imapHeaderSummary(const std::string& headerBlock);

// The body of a whole RFC 5322 message: its plain parts, else its HTML parts as text, each
// decoded to UTF-8; attachments by file name in MIME order.
EmailContent imapContent(const std::string& emailId, const std::string& rfc822);

// What a reply needs from the answered message's header block; addresses stay encoded.
OriginalHeaders imapOriginalHeaders(const std::string& headerBlock);

// The bare addresses of every recipient (To, Cc and Bcc, groups opened) of a whole message.
std::vector<std::string> imapRecipients(const std::string& rfc822);

}  // namespace velmora
