#pragma once

#include <functional>
#include <string>

#include "mail/imap/access_token_source.hpp"

namespace velmora {

// What one log-in attempt with an access token came to.
enum class TokenLogIn { accepted, refused };

// Logs in with the source's token and, when the server refuses it, once more with a renewed one:
// tokens expire, and are revoked before their time. Refused again: velmora::Error with the
// source's sentence asking to sign in again for `account`. Failures of `attempt` and of the
// source pass through.
void logInWithAccessToken(AccessTokenSource& tokens, const std::string& account,
                          const std::function<TokenLogIn(const std::string& token)>& attempt);

// Why a log-in with a token failed other than by a refused token: the server could not check it
// just now (its identity service did not answer), or it offers no mechanism that takes one.
std::string tokenCheckUnavailableSentence(const std::string& host);
std::string tokenLogInNotOfferedSentence(const std::string& host);

}  // namespace velmora
