#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/time.hpp"
#include "net/http_client.hpp"

namespace velmora {

// Google no longer accepts the stored refresh token: the person must connect again.
class GoogleReauthenticationRequiredError : public Error {
 public:
  explicit GoogleReauthenticationRequiredError(const std::string& code);
};

struct GoogleTokenClientOptions {
  std::string clientId;
  std::string clientSecret;
  std::string refreshToken;
  std::string tokenUrl;  // the token endpoint, ending in /token
  std::shared_ptr<net::HttpClient> http;
  std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>();
};

// Short-lived access tokens from the stored refresh token. A token is reused until a minute
// before it expires; callers that need one while a refresh runs wait for that refresh, so
// only one runs at a time. Safe to call from several threads.
class GoogleTokenClient {
 public:
  explicit GoogleTokenClient(GoogleTokenClientOptions options);

  // Throws GoogleReauthenticationRequiredError, Error "Google token refresh failed (...)",
  // or the request path's "Could not reach ..." error.
  std::string getAccessToken();

 private:
  struct AccessToken {
    std::string value;
    time::Instant expiresAt;
  };

  AccessToken refresh() const;

  GoogleTokenClientOptions options_;
  std::mutex mutex_;
  std::optional<AccessToken> cached_;
  std::shared_future<AccessToken> running_;
};

}  // namespace velmora
