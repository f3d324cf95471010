#pragma once

#include <optional>
#include <string>

#include "base/time.hpp"

namespace velmora {

// A plain-text message as a Gmail draft carries it.
struct MimeDraft {
  std::string from;
  std::string to;
  std::string subject;
  std::string bodyText;
  std::optional<std::string> inReplyTo;
  std::optional<std::string> references;
  std::optional<std::string> messageId;  // set where the server does not add one
};

// The headers of the message a reply answers, as they stand in it.
struct OriginalHeaders {
  std::string from;
  std::string replyTo;
  std::string subject;  // decoded
  std::string messageId;
  std::string references;
};

// A reply in the original's conversation: to its Reply-To (else its From), "Re: " once before
// its subject, threaded by In-Reply-To and References.
MimeDraft replyDraft(const std::string& from, const OriginalHeaders& original,
                     const std::string& bodyText);

// The message text: headers (a non-ASCII subject as UTF-8 base64 encoded words of at most 75
// characters, a long References folded, every control byte but TAB in a value as a space), a
// blank line, the body with CRLF line ends in base64 broken after every 76 characters. CRLF line
// ends. From and To go in as given otherwise: they must be header values already (see
// addressHeaderFromDecoded).
std::string buildMimeMessage(const MimeDraft& draft, time::Instant now);

// "Tue, 15 Dec 2026 09:30:00 GMT"
std::string httpDate(time::Instant instant);

}  // namespace velmora
