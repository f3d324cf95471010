#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/time.hpp"
#include "mail/gmail/google_services.hpp"
#include "mail/gmail/google_token_client.hpp"
#include "net/http_client.hpp"

namespace velmora {

inline constexpr const char* kGmailModifyScope = "https://www.googleapis.com/auth/gmail.modify";
inline constexpr const char* kGoogleSignInSecret = "gmail.auth";

// The stored sign-in: one per computer, kept in the secret store as JSON text.
struct GoogleSignIn {
  std::string refreshToken;
  std::string emailAddress;
  std::string scope;
  // Google refused the refresh token (revoked or expired): kept, but only a new sign-in helps.
  bool needsSignIn = false;

  bool operator==(const GoogleSignIn&) const = default;
};

// needsSignIn is written only when true.
void to_json(Json& json, const GoogleSignIn& signIn);
// A stored value counts only as JSON with texts for refreshToken and emailAddress.
std::optional<GoogleSignIn> parseStoredSignIn(std::string_view text);

// The secrets of one sign-in attempt (PKCE with S256).
struct PkceSecrets {
  std::string verifier;   // 32 random bytes, base64url: 43 characters
  std::string challenge;  // SHA-256 of the verifier's characters, base64url
  std::string state;      // 16 random bytes, base64url: 22 characters
};

// From the system's secure random generator; throws Error when it cannot give any.
PkceSecrets makePkceSecrets();
std::string codeChallengeFor(std::string_view verifier);
// The authorization address with its nine parameters in their fixed order.
std::string authorizationAddress(const GoogleServices& services, const std::string& redirectUri,
                                 const PkceSecrets& secrets);

struct CodeExchange {
  std::shared_ptr<net::HttpClient> http;
  GoogleServices services;
  std::string code;
  std::string verifier;
  std::string redirectUri;
  // How to wait between attempts of a request that got no answer; tests only record it.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Trades the code for tokens and reads the mailbox's address. Each request is repeated up to
// four times when it gets no answer at all. Throws Error "Google sign-in failed: ...",
// "Signed in, but could not read the mailbox address.", "Signed in, but Gmail did not tell the
// mailbox's address, ..." or the request path's "Could not reach ..." error. Stores nothing.
GoogleSignIn exchangeCode(const CodeExchange& exchange);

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
