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
};

// The message text: headers (a non-ASCII subject as one UTF-8 base64 encoded word), a blank
// line, the body in base64 broken after every 76 characters. CRLF line ends.
std::string buildMimeMessage(const MimeDraft& draft, time::Instant now);

// "Tue, 15 Dec 2026 09:30:00 GMT"
std::string httpDate(time::Instant instant);

}  // namespace velmora
