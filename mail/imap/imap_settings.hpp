#pragma once

#include <optional>
#include <string>

namespace velmora {

enum class ImapTls {
  implicit,  // TLS from the first byte (port 993)
  startTls,  // plain greeting, then STARTTLS before anything else (port 143)
};

// Where and how to reach an IMAP account. The server's certificate is always verified: against
// the system's authorities, or only against `trustedCertificateFile` when one is given (a
// self-signed server the user or a test trusts explicitly).
struct ImapSettings {
  std::string host;
  int port = 993;
  std::string user;
  std::string password;
  ImapTls tls = ImapTls::implicit;
  std::optional<std::string> trustedCertificateFile;  // PEM
};

}  // namespace velmora
