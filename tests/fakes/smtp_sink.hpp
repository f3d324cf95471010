#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::fakes {

struct SmtpSinkOptions {
  bool startTls = false;         // off: implicit TLS
  std::string refusedRecipient;  // answered with 550 at RCPT TO when given
  // The one log-in it accepts; empty: SmtpSink::kUser and SmtpSink::kPassword.
  std::string user;
  std::string password;
  // Given: OAuth access tokens are taken too (XOAUTH2, OAUTHBEARER), checked at this
  // introspection endpoint (RFC 7662, see FakeIdentityServer) and refused as Gmail and Outlook
  // refuse them: a 334 challenge with the JSON error, then 535 5.7.8.
  std::string introspectionUrl;
  std::vector<std::string> withoutMechanisms;  // not offered, as "OAUTHBEARER"
};

// One message the sink accepted: its envelope and its bytes as they arrived.
struct ReceivedMail {
  std::string mailFrom;
  std::vector<std::string> recipients;
  std::string message;
  std::string mechanism;  // how the sender logged in: "PLAIN", "LOGIN", "XOAUTH2", "OAUTHBEARER"
};

// A real SMTP submission server (aiosmtpd) on 127.0.0.1 with TLS, the given certificate and a
// required log-in, keeping every message it accepts in a throwaway directory. Stopped and
// removed with the object.
class SmtpSink {
 public:
  static constexpr const char* kUser = "velmora-smtp";
  static constexpr const char* kPassword = "smtp-password-1";

  SmtpSink(const std::filesystem::path& certificate, const std::filesystem::path& key,
           SmtpSinkOptions options = {});
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int port() const { return port_; }
  // Everything accepted so far, oldest first.
  std::vector<ReceivedMail> received() const;
  // Where it keeps them: N.eml, the message as it arrived, written before N.json, its envelope
  // and log-in ({"mailFrom": …, "rcptTos": […], "mechanism": …}), for N from 1.
  const std::filesystem::path& receivedDirectory() const { return directory_; }

 private:
  void stop();

  std::filesystem::path directory_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace velmora::fakes
