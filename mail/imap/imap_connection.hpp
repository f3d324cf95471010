#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mail/imap/access_token_source.hpp"
#include "mail/imap/imap_settings.hpp"

namespace velmora {

// The server's answer to one command: its untagged lines (each with any literals inline, the
// final CRLF removed) and the tagged completion.
struct ImapReply {
  std::vector<std::string> untagged;
  bool ok = false;
  std::string status;  // "OK", "NO" or "BAD"
  std::string text;    // what follows the status, response code included
};

// One logged-in IMAP session over TLS with a verified certificate. Not thread-safe: the owner
// serialises commands. Connection and log-in failures are velmora::Error sentences.
//
// With `tokens` the account logs in with an OAuth access token (OAUTHBEARER where the server
// offers it, else XOAUTH2; a refused token is renewed once); without, with its password (LOGIN).
class ImapConnection {
 public:
  explicit ImapConnection(const ImapSettings& settings,
                          std::shared_ptr<AccessTokenSource> tokens = nullptr);
  ~ImapConnection();
  ImapConnection(const ImapConnection&) = delete;
  ImapConnection& operator=(const ImapConnection&) = delete;

  // Sends one command (without tag) and reads to its completion. A "{n}\r\n" inside the command
  // starts a literal of n bytes, sent after the server's go-ahead. A lost connection throws.
  ImapReply command(const std::string& text);
  // AUTHENTICATE with the mechanism and the client's first message (raw bytes, base64-encoded
  // here): inline where the server offers SASL-IR, else after its go-ahead. A later challenge (a
  // mechanism's report of a refused log-in) gets `acknowledgement`, after which the server
  // completes the command.
  ImapReply authenticate(const std::string& mechanism, const std::string& firstMessage,
                         const std::string& acknowledgement);
  bool hasCapability(const std::string& name) const;
  bool broken() const { return broken_; }
  // Between commands a server says nothing unless it ends the session: an untagged BYE (an idle
  // timeout, an expired access token; RFC 3501 7.1.5) or hanging up. Either makes the connection
  // broken here, before a command is spent finding out.
  void noticeUnaskedEnd();

 private:
  struct Tls;
  void receive();
  std::string readLine();
  // One response with its literals; `budget` is what the command's reply may still take.
  std::string readResponse(std::size_t& budget);
  // The reply, finished by the tagged completion line `response`.
  ImapReply completed(ImapReply reply, const std::string& tag, const std::string& response);
  void write(const std::string& bytes);
  void startTls();
  void login(const ImapSettings& settings);
  void logInWithToken(const ImapSettings& settings);
  void readCapabilities();
  [[noreturn]] void lost();
  // Too much from the server: the connection is given up with a sentence naming what came.
  [[noreturn]] void refuse(const std::string& what);

  ImapSettings settings_;
  std::shared_ptr<AccessTokenSource> tokens_;
  int socket_ = -1;
  std::unique_ptr<Tls> tls_;
  std::string buffer_;
  std::vector<std::string> capabilities_;
  unsigned tag_ = 0;
  bool broken_ = false;
};

// The text as an IMAP string: quoted when it is plain ASCII, otherwise a literal.
std::string imapString(const std::string& text);

}  // namespace velmora
