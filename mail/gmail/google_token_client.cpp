#include "mail/gmail/google_token_client.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/json.hpp"
#include "net/url_encoding.hpp"

namespace velmora {
namespace {

constexpr auto kEarlyRefresh = std::chrono::milliseconds(60000);
constexpr int kDefaultLifetimeSeconds = 3600;
constexpr double kLongestLifetimeSeconds = 86400;

std::string errorCode(const Json& reply) {
  if (reply.is_object() && reply.contains("error") && reply["error"].is_string()) {
    return reply["error"].get<std::string>();
  }
  return "";
}

}  // namespace

std::string refusedSignInSentence(const std::string& account, const std::string& howToConnect) {
  return fmt::format(
      "Google no longer accepts Velmora's sign-in to {}: it expired or was revoked. Sign in to "
      "Gmail again: {}.",
      account.empty() ? "your Gmail account" : account, howToConnect);
}

GoogleReauthenticationRequiredError::GoogleReauthenticationRequiredError(const std::string& account)
    : Error(refusedSignInSentence(account,
                                  "press Connect Gmail in the sidebar, or run velmora-cli gmail "
                                  "connect in a terminal")) {}

GoogleTokenClient::GoogleTokenClient(GoogleTokenClientOptions options)
    : options_(std::move(options)) {}

std::string GoogleTokenClient::getAccessToken() {
  return tokenUnless(
      [this](const AccessToken& token) { return options_.clock->now() < token.reuseUntil; });
}

std::string GoogleTokenClient::replaceRefusedToken(const std::string& refused) {
  return tokenUnless([&](const AccessToken& token) {
    return token.value != refused && options_.clock->now() < token.reuseUntil;
  });
}

std::string GoogleTokenClient::tokenUnless(const std::function<bool(const AccessToken&)>& usable) {
  std::shared_future<AccessToken> running;
  std::promise<AccessToken> mine;
  {
    std::lock_guard lock(mutex_);
    if (cached_ && usable(*cached_)) return cached_->value;
    if (running_.valid()) {
      running = running_;
    } else {
      running_ = mine.get_future().share();
    }
  }
  if (running.valid()) return running.get().value;

  try {
    AccessToken token = refresh();
    {
      std::lock_guard lock(mutex_);
      cached_ = token;
      running_ = {};
    }
    mine.set_value(token);
    return token.value;
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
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
  if (!response.ok() || !hasToken) {
    const std::string code = errorCode(reply);
    if (code == "invalid_grant") {
      if (options_.onSignInRefused) options_.onSignInRefused();
      throw GoogleReauthenticationRequiredError(options_.account);
    }
    throw Error(fmt::format("Google token refresh failed ({}): {}", response.status,
                            code.empty() ? "unknown error" : code));
  }
  // A lifetime past a day (or below zero) is not Google's; kept in range it also converts safely.
  const double lifetime = std::clamp(reply.contains("expires_in") && reply["expires_in"].is_number()
                                         ? reply["expires_in"].get<double>()
                                         : static_cast<double>(kDefaultLifetimeSeconds),
                                     0.0, kLongestLifetimeSeconds);
  const auto life = std::chrono::milliseconds(static_cast<std::int64_t>(lifetime * 1000));
  // A short-lived token is still used for half its life, not refreshed before every request.
  const auto early = std::min<std::chrono::milliseconds>(kEarlyRefresh, life / 2);
  return {reply["access_token"].get<std::string>(), options_.clock->now() + life - early};
}

}  // namespace velmora
