#pragma once

#include <string>
#include <vector>

#include "mail/imap/access_token_source.hpp"
#include "mail/imap/smtp_settings.hpp"

namespace velmora {

// What goes to the submission server: the envelope and the message exactly as it is sent.
struct SmtpEnvelope {
  std::string from;                     // bare address
  std::vector<std::string> recipients;  // bare addresses
};

// Sends one message, exactly as given (without a Bcc header: see imapSubmission), through SMTP
// submission over TLS with a verified certificate and the account's log-in: its password, or with
// `tokens` an OAuth access token (libcurl takes OAUTHBEARER where the server offers it, else
// XOAUTH2; a refused token is renewed once). Failures are velmora::Error sentences.
void submitMessage(const SmtpSettings& settings, const SmtpEnvelope& envelope,
                   const std::string& message, AccessTokenSource* tokens = nullptr);

}  // namespace velmora
