#pragma once

#include <string>
#include <vector>

#include "mail/message/outgoing_message.hpp"
#include "mail/model/email_content.hpp"
#include "mail/model/email_record.hpp"

namespace velmora {

// The first bytes of a message's body, as a partial fetch gives them; `cut` when it goes on.
struct BodyStart {
  std::string bytes;
  bool cut = false;
};

// A list row's record from a message's header block (From, To, Subject and the Content-Type
// lines) and the start of its body, parsed with GMime: encoded words and charsets decoded,
// addresses split, and the snippet made from the first plain part, else the first HTML part as
// text. Id, time, labels and read state come from the server and are left to the caller.
EmailRecord imapSummary(const std::string& headerBlock, const BodyStart& body);

enum class ImapTextKind { none, plain, html };

// What one MIME part is to a reader: text (plain or HTML) or not, and a file (an attachment)
// when it has a file name. The part is given by its own MIME header, as a BODYSTRUCTURE rebuilds
// it.
struct ImapPartRole {
  ImapTextKind kind = ImapTextKind::none;
  std::string fileName;
};
ImapPartRole imapPartRole(const std::string& mimeHeader);

// A text part's body (as fetched, maybe cut) decoded to UTF-8 by its MIME header.
std::string imapPartText(const std::string& mimeHeader, const std::string& body);

// The body of a whole (or cut) RFC 5322 message: its plain parts, else its HTML parts as text, each
// decoded to UTF-8; when it has no text but files, its plain-text files are the body. Attachments
// by file name in MIME order.
EmailContent imapContent(const std::string& emailId, const std::string& rfc822);

// What a reply needs from the answered message's header block; addresses stay encoded.
OriginalHeaders imapOriginalHeaders(const std::string& headerBlock);

// What SMTP submission sends for a draft: every recipient (To, Cc and Bcc, as the MIME parser
// reads them, bare LF line ends and "Bcc :" included) and the message without its Bcc header,
// with CRLF line ends.
struct Submission {
  std::vector<std::string> recipients;
  std::string message;
};
Submission imapSubmission(const std::string& rfc822);

}  // namespace velmora
