#pragma once

#include <optional>
#include <string>

namespace velmora {

enum class SmtpTls {
  implicit,  // TLS from the first byte (port 465)
  startTls,  // plain greeting, then STARTTLS before anything else (port 587)
};

// Where and how to submit an account's mail. The server's certificate is always verified: against
// the system's authorities, or only against `trustedCertificateFile` when one is given.
struct SmtpSettings {
  std::string host;
  int port = 465;
  std::string user;
  std::string password;
  SmtpTls tls = SmtpTls::implicit;
  std::optional<std::string> trustedCertificateFile;  // PEM
};

}  // namespace velmora
