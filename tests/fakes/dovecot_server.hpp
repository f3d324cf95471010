#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::fakes {

// How the server presents itself.
struct DovecotOptions {
  // Off: the capabilities after log-in leave out MOVE, as older servers do.
  bool offersMove = true;
  // Off: no SASL-IR, so a client sends AUTHENTICATE's first message after the go-ahead.
  bool offersSaslIr = true;
  // Given: log-ins with OAuth access tokens too, through Dovecot's OAuth 2.0 password database,
  // which asks this introspection endpoint (RFC 7662, by POST) about each token. The account's
  // log-in name may then be an address whose part before the @ is kUser, as the token's owner is
  // (see FakeIdentityServer).
  std::string introspectionUrl;
  // The token mechanisms offered with an introspection endpoint.
  std::string tokenMechanisms = "xoauth2 oauthbearer";
};

// One message placed in the test mailbox before a test runs.
struct SeedMessage {
  std::string folder = "INBOX";  // created when missing; "." separates levels
  std::string rfc822;            // the whole message, CRLF line ends
  std::int64_t receivedAt = 0;   // the internal date, seconds since 1970
  bool seen = false;
  bool flagged = false;
};

// A real Dovecot on 127.0.0.1 with a throwaway configuration, mail folder and self-signed
// certificate, serving one user over IMAP with implicit TLS. It runs unprivileged: as the
// current user, or as "nobody" when the tests run as root (Dovecot refuses root). Stopped and
// removed with the object.
class DovecotServer {
 public:
  static constexpr const char* kUser = "velmora";
  static constexpr const char* kPassword = "test-password-1";

  explicit DovecotServer(const std::vector<SeedMessage>& messages = {},
                         DovecotOptions options = {});
  ~DovecotServer();
  DovecotServer(const DovecotServer&) = delete;
  DovecotServer& operator=(const DovecotServer&) = delete;

  int port() const { return port_; }                  // implicit TLS
  int startTlsPort() const { return startTlsPort_; }  // STARTTLS
  // The PEM certificate a client must trust explicitly to reach this server.
  std::filesystem::path certificatePath() const { return directory_ / "cert.pem"; }
  // Its private key, for other test servers that present the same certificate.
  std::filesystem::path keyPath() const { return directory_ / "key.pem"; }
  // Files a message straight into the user's mail folder; Dovecot sees it on its next look.
  void seed(const SeedMessage& message);
  // The number of messages now in a folder, read from the files (not through IMAP).
  std::size_t storedCount(const std::string& folder) const;
  // The messages now in a folder, whole, read from the files.
  std::vector<std::string> storedMessages(const std::string& folder) const;
  // The mechanism of each log-in so far ("PLAIN" for the LOGIN command, "XOAUTH2", ...), from
  // Dovecot's log.
  std::vector<std::string> loginMechanisms() const;
  // Ends every open session (doveadm kick), as a server does when it drops connections; Outlook's
  // does so once a session's access token has expired ("* BYE Session invalidated -
  // AccessTokenExpired").
  void endSessions() const;

 private:
  std::filesystem::path folderPath(const std::string& folder) const;
  std::vector<std::filesystem::path> storedFiles(const std::string& folder) const;
  void writeConfiguration(const DovecotOptions& options) const;
  void start();
  void waitUntilListening() const;
  void stop();

  std::filesystem::path directory_;
  int port_ = 0;
  int startTlsPort_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  pid_t pid_ = -1;
  int seeded_ = 0;
};

}  // namespace velmora::fakes
