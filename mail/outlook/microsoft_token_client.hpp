#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/time.hpp"
#include "mail/imap/access_token_source.hpp"
#include "mail/oauth/access_token_cache.hpp"
#include "mail/oauth/token_endpoint.hpp"
#include "net/http_client.hpp"

namespace velmora {

// The one sentence that asks the person to sign in to Outlook again: Microsoft refused the sign-in,
// or the mail server refused even a renewed token. `howToConnect` as "run velmora-cli outlook
// connect".
std::string outlookSignInAgainSentence(const std::string& account, const std::string& howToConnect);

struct MicrosoftTokenClientOptions {
  OAuthClient client;  // a public client: no secret
  std::string refreshToken;
  std::string scopes;  // asked for again with each refresh, as Microsoft wants
  std::shared_ptr<net::HttpClient> http;
  std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>();
  std::string account;  // the signed-in address
  // Told with the refresh token in use when the sign-in no longer works (Microsoft refused the
  // refresh token with invalid_grant, or a mail server refused a renewed token), before the
  // sentence is given.
  std::function<void(const std::string& refreshToken)> onSignInRefused;
  // Told each time Microsoft gives a new refresh token in place of the one used (they rotate), so
  // that the stored sign-in keeps the newest.
  std::function<void(const std::string& previous, const std::string& next)> onRefreshTokenRotated;
};

// The access tokens of an Outlook account for its IMAP and SMTP servers, refreshed from the stored
// refresh token and cached as AccessTokenCache keeps them. Safe to call from several threads.
// Failures: the sign-in-again sentence, Error "Microsoft token refresh failed (...)", or the
// request path's "Could not reach ..." error; none holds a token.
class MicrosoftTokenClient final : public AccessTokenSource {
 public:
  explicit MicrosoftTokenClient(MicrosoftTokenClientOptions options);

  std::string accessToken() override { return cache_.current(); }
  std::string renewedToken(const std::string& refused) override {
    return cache_.replacing(refused);
  }
  std::string signInAgainSentence(const std::string& account) const override;

 private:
  IssuedToken refresh();
  std::string refreshToken() const;
  std::string signInAgain() const;

  MicrosoftTokenClientOptions options_;
  mutable std::mutex refreshTokenMutex_;  // the refresh token changes with a refresh
  AccessTokenCache cache_;
};

}  // namespace velmora
