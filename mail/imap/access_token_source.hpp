#pragma once

#include <string>

namespace velmora {

// Where an OAuth account's access tokens come from: its sign-in's token client. The IMAP
// connection and SMTP submission log in with its token and ask for a new one when a server
// refuses that. Safe to call from several threads. Its failures are velmora::Error sentences that
// never hold a token.
class AccessTokenSource {
 public:
  virtual ~AccessTokenSource() = default;

  // The token to log in with now: a cached one while it is fresh.
  virtual std::string accessToken() = 0;
  // A token in place of `refused`, which a mail server did not accept (expired or revoked before
  // its time). Throws the sentence that asks the person to sign in again when the identity
  // service refuses the renewal.
  virtual std::string renewedToken(const std::string& refused) = 0;
  // The one sentence that asks the person to sign in again, given when a mail server refuses the
  // renewed token too; `account` is the log-in name. A sign-in's own source words it for its
  // service; this one fits any.
  virtual std::string signInAgainSentence(const std::string& account) const;
};

}  // namespace velmora
