#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/time.hpp"
#include "mail/gmail/google_services.hpp"
#include "mail/gmail/google_token_client.hpp"
#include "mail/oauth/pkce.hpp"
#include "mail/oauth/stored_sign_in.hpp"
#include "mail/oauth/token_endpoint.hpp"
#include "net/http_client.hpp"

namespace velmora {

inline constexpr const char* kGmailModifyScope = "https://www.googleapis.com/auth/gmail.modify";
inline constexpr const char* kGoogleSignInSecret = "gmail.auth";

// The stored Google sign-in: one per computer.
using GoogleSignIn = StoredSignIn;

// The authorization address with its nine parameters in their fixed order.
std::string authorizationAddress(const GoogleServices& services, const std::string& redirectUri,
                                 const PkceSecrets& secrets);

// Trades the code for tokens and reads the mailbox's address. Each request is repeated up to
// four times when it gets no answer at all. Throws Error "Google sign-in failed: ...",
// "Signed in, but could not read the mailbox address.", "Signed in, but Gmail did not tell the
// mailbox's address, ..." or the request path's "Could not reach ..." error. Stores nothing.
GoogleSignIn exchangeCode(const CodeExchange<GoogleServices>& exchange);

// Asks Google to revoke the refresh token. Nothing when Google revoked it or no longer accepts it
// (invalid_token); otherwise why it is not known to be revoked ("Google answered 503", "Could not
// reach ...").
std::optional<std::string> revokeRefreshToken(net::HttpClient& http, const GoogleServices& services,
                                              const std::string& refreshToken);

// The access tokens of a stored sign-in; onSignInRefused is told when Google refuses it.
std::shared_ptr<GoogleTokenClient> tokenClientFor(const GoogleSignIn& signIn,
                                                  const GoogleServices& services,
                                                  std::shared_ptr<net::HttpClient> http,
                                                  std::shared_ptr<const time::Clock> clock,
                                                  std::function<void()> onSignInRefused = {});

}  // namespace velmora
