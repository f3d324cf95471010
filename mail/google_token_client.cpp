/*
 * Keeps one Google access token and renews it from the refresh token. getAccessToken returns the
 * cached token until a minute before it expires; otherwise the first caller becomes the refresher
 * and publishes a shared future under the mutex, and later callers wait on that future instead of
 * sending their own request. refresh posts a refresh_token grant and sets the expiry from
 * expires_in, defaulting to 3600 seconds and clamped to between zero and one day.
 */
#include "mail/google_token_client.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/json.hpp"
#include "mail/url_encoding.hpp"

namespace velmora {
namespace {

// A token is renewed once fewer than 60 seconds of its life remain.
constexpr auto kEarlyRefresh = std::chrono::milliseconds(60000);
constexpr int kDefaultLifetimeSeconds = 3600;
constexpr double kLongestLifetimeSeconds = 86400;

// Empty when the reply is not an object or its error member is not a string.
std::string errorCode(const Json& reply) {
  if (reply.is_object() && reply.contains("error") && reply["error"].is_string()) {
    return reply["error"].get<std::string>();
  }
  return "";
}

}  // namespace

GoogleReauthenticationRequiredError::GoogleReauthenticationRequiredError(const std::string& code)
    : Error(fmt::format(
          "Google sign-in has expired or was revoked; the user must sign in again. ({})", code)) {}

GoogleTokenClient::GoogleTokenClient(GoogleTokenClientOptions options)
    : options_(std::move(options)) {}

std::string GoogleTokenClient::getAccessToken() {
  std::shared_future<AccessToken> running;
  std::promise<AccessToken> mine;
  {
    std::lock_guard lock(mutex_);
    // Expiring at 10:00:00 and checked at 09:59:10, 09:59:10 plus 60 s is 10:00:10, not before
    // expiry, so it is renewed.
    if (cached_ && options_.clock->now() + kEarlyRefresh < cached_->expiresAt) {
      return cached_->value;
    }
    // Another thread is refreshing: copy its future and wait outside the lock.
    if (running_.valid()) {
      running = running_;
    } else {
      // Published before the lock is released, so callers that arrive now join this refresh.
      running_ = mine.get_future().share();
    }
  }
  // get rethrows the refresher's exception when its refresh failed.
  if (running.valid()) return running.get().value;

  try {
    AccessToken token = refresh();
    {
      std::lock_guard lock(mutex_);
      // Cached and cleared under the lock before the promise is fulfilled, so new callers find the
      // token instead of starting another refresh.
      cached_ = token;
      running_ = {};
    }
    mine.set_value(token);
    return token.value;
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      // Cleared so the next caller tries again; those already waiting get this exception through
      // the promise.
      running_ = {};
    }
    mine.set_exception(std::current_exception());
    throw;
  }
}

GoogleTokenClient::AccessToken GoogleTokenClient::refresh() const {
  net::HttpRequest request;
  request.method = "POST";
  request.url = options_.tokenUrl;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = encodeParameters({{"client_id", options_.clientId},
                                   {"client_secret", options_.clientSecret},
                                   {"refresh_token", options_.refreshToken},
                                   {"grant_type", "refresh_token"}});
  const net::HttpResponse response = options_.http->send(request);
  const Json reply = Json::parse(response.body, nullptr, false);
  const bool hasToken =
      reply.is_object() && reply.contains("access_token") && reply["access_token"].is_string();
  // A failed status and a reply without a string token are both treated as refusal.
  if (!response.ok() || !hasToken) {
    const std::string code = errorCode(reply);
    // Only invalid_grant asks for a new sign-in; any other code is a plain Error.
    if (code == "invalid_grant") throw GoogleReauthenticationRequiredError(code);
    throw Error(fmt::format("Google token refresh failed ({}): {}", response.status,
                            code.empty() ? "unknown error" : code));
  }
  // A lifetime past a day (or below zero) is not Google's; kept in range it also converts safely.
  const double lifetime = std::clamp(reply.contains("expires_in") && reply["expires_in"].is_number()
                                         ? reply["expires_in"].get<double>()
                                         : static_cast<double>(kDefaultLifetimeSeconds),
                                     0.0, kLongestLifetimeSeconds);
  // With expires_in 3599 the expiry is now plus 3,599,000 ms; a value above 86400 is cut to one
  // day.
  return {reply["access_token"].get<std::string>(),
          options_.clock->now() +
              std::chrono::milliseconds(static_cast<std::int64_t>(lifetime * 1000))};
}

}  // namespace velmora
