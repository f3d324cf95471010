#pragma once

#include <string>

#include "mail/imap/imap_settings.hpp"
#include "mail/imap/smtp_settings.hpp"

namespace velmora {

// A mail account that is not Gmail: read over IMAP, sent through SMTP submission. `address` is
// the account's own address, the sender of its drafts.
struct ImapAccount {
  std::string address;
  ImapSettings imap;
  SmtpSettings smtp;
};

}  // namespace velmora
