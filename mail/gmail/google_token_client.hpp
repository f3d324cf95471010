#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "base/time.hpp"
#include "mail/oauth/access_token_cache.hpp"
#include "net/http_client.hpp"

namespace velmora {

// What the person reads when Google refuses the sign-in: the account and how to connect again
// ("run velmora-cli gmail connect").
std::string refusedSignInSentence(const std::string& account, const std::string& howToConnect);

// Google no longer accepts the stored refresh token: the person must connect again.
class GoogleReauthenticationRequiredError : public Error {
 public:
  explicit GoogleReauthenticationRequiredError(const std::string& account);
};

struct GoogleTokenClientOptions {
  std::string clientId;
  std::string clientSecret;
  std::string refreshToken;
  std::string tokenUrl;  // the token endpoint, ending in /token
  std::shared_ptr<net::HttpClient> http;
  std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>();
  std::string account;  // the signed-in address, named when Google refuses the sign-in
  // Told each time Google refuses the refresh token (invalid_grant), before the error is thrown.
  std::function<void()> onSignInRefused;
};

// Short-lived access tokens from the stored refresh token, kept as AccessTokenCache keeps them.
// Safe to call from several threads.
class GoogleTokenClient {
 public:
  explicit GoogleTokenClient(GoogleTokenClientOptions options);

  // Throws GoogleReauthenticationRequiredError, Error "Google token refresh failed (...)",
  // or the request path's "Could not reach ..." error.
  std::string getAccessToken() { return cache_.current(); }
  // A token in place of one the service refused before its time (revoked, expired early):
  // the requests refused with the same token share one refresh. Throws as getAccessToken.
  std::string replaceRefusedToken(const std::string& refused) { return cache_.replacing(refused); }

 private:
  IssuedToken refresh() const;

  GoogleTokenClientOptions options_;
  AccessTokenCache cache_;
};

}  // namespace velmora
