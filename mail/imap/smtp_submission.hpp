#pragma once

#include <string>
#include <vector>

#include "mail/imap/smtp_settings.hpp"

namespace velmora {

// What goes to the submission server: the envelope and the message exactly as it is sent.
struct SmtpEnvelope {
  std::string from;                     // bare address
  std::vector<std::string> recipients;  // bare addresses
};

// Sends one message, exactly as given (without a Bcc header: see imapSubmission), through SMTP
// submission over TLS with a verified certificate and the account's log-in. Failures are
// velmora::Error sentences.
void submitMessage(const SmtpSettings& settings, const SmtpEnvelope& envelope,
                   const std::string& message);

}  // namespace velmora
