#include "mail/gmail/google_sign_in.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include "base/error.hpp"
#include "mail/gmail/json_text.hpp"
#include "mail/message/base64.hpp"
#include "net/fetch_with_retry.hpp"
#include "net/url_encoding.hpp"

namespace velmora {
namespace {

constexpr int kExchangeAttempts = 5;
constexpr int kExchangeWaitMilliseconds = 1500;

std::string randomBase64Url(std::size_t bytes) {
  std::string buffer(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(bytes)) != 1) {
    throw Error("The system's random generator did not answer, so the sign-in could not start.");
  }
  return base64::encodeUrl(buffer);
}

// Answers are final; only requests that got none are tried again.
net::RetryOptions exchangeRetries(const CodeExchange& exchange) {
  net::RetryOptions options;
  options.maxAttempts = kExchangeAttempts;
  options.baseDelayMilliseconds = kExchangeWaitMilliseconds;
  options.maxDelayMilliseconds = kExchangeWaitMilliseconds;
  options.isFinal = [](const net::HttpResponse&) { return true; };
  options.sleep = exchange.sleep;
  return options;
}

void formPost(net::HttpRequest& request, const std::string& url, const UrlParameters& form) {
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = encodeParameters(form);
}

}  // namespace

void to_json(Json& json, const GoogleSignIn& signIn) {
  json = {{"refreshToken", signIn.refreshToken},
          {"emailAddress", signIn.emailAddress},
          {"scope", signIn.scope}};
  if (signIn.needsSignIn) json["needsSignIn"] = true;
}

std::optional<GoogleSignIn> parseStoredSignIn(std::string_view text) {
  const Json json = Json::parse(text, nullptr, false);
  const auto refreshToken = textMember(json, "refreshToken");
  const auto emailAddress = textMember(json, "emailAddress");
  if (!refreshToken || !emailAddress) return std::nullopt;
  const bool needsSignIn = json.value("needsSignIn", Json()) == Json(true);
  return GoogleSignIn{*refreshToken, *emailAddress, textMember(json, "scope").value_or(""),
                      needsSignIn};
}

PkceSecrets makePkceSecrets() {
  PkceSecrets secrets;
  secrets.verifier = randomBase64Url(32);
  secrets.state = randomBase64Url(16);
  secrets.challenge = codeChallengeFor(secrets.verifier);
  return secrets;
}

std::string codeChallengeFor(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64::encodeUrl(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string authorizationAddress(const GoogleServices& services, const std::string& redirectUri,
                                 const PkceSecrets& secrets) {
  return services.authorizationEndpoint() + "?" +
         encodeParameters({{"client_id", services.clientId},
                           {"redirect_uri", redirectUri},
                           {"response_type", "code"},
                           {"scope", kGmailModifyScope},
                           {"code_challenge", secrets.challenge},
                           {"code_challenge_method", "S256"},
                           {"state", secrets.state},
                           {"access_type", "offline"},
                           {"prompt", "consent"}});
}

GoogleSignIn exchangeCode(const CodeExchange& exchange) {
  const net::RetryOptions retries = exchangeRetries(exchange);
  net::HttpRequest tokenRequest;
  formPost(tokenRequest, exchange.services.tokenEndpoint(),
           {{"client_id", exchange.services.clientId},
            {"client_secret", exchange.services.clientSecret},
            {"code", exchange.code},
            {"code_verifier", exchange.verifier},
            {"redirect_uri", exchange.redirectUri},
            {"grant_type", "authorization_code"}});
  const net::HttpResponse tokenResponse =
      net::fetchWithRetry(*exchange.http, tokenRequest, retries);
  const Json reply = Json::parse(tokenResponse.body, nullptr, false);
  const auto refreshToken = textMember(reply, "refresh_token");
  const auto accessToken = textMember(reply, "access_token");
  if (!tokenResponse.ok()) {
    const std::string reason =
        textMember(reply, "error_description")
            .value_or(textMember(reply, "error")
                          .value_or("Google's token service answered " +
                                    std::to_string(tokenResponse.status) + "."));
    throw Error("Google sign-in failed: " + reason);
  }
  if (!refreshToken || !accessToken) {
    throw Error(std::string("Google sign-in failed: Google's answer held no ") +
                (refreshToken ? "access token" : "refresh token") +
                ", so Velmora cannot stay signed in. Please try again.");
  }

  net::HttpRequest profileRequest;
  profileRequest.url = exchange.services.gmailBaseUrl + "/gmail/v1/users/me/profile";
  profileRequest.headers = {{"Authorization", "Bearer " + *accessToken}};
  const net::HttpResponse profileResponse =
      net::fetchWithRetry(*exchange.http, profileRequest, retries);
  if (!profileResponse.ok()) throw Error("Signed in, but could not read the mailbox address.");
  const Json profile = Json::parse(profileResponse.body, nullptr, false);
  const auto address = textMember(profile, "emailAddress");
  if (!address || address->empty()) {
    throw Error(
        "Signed in, but Gmail did not tell the mailbox's address, so it was not connected. "
        "Please try again.");
  }
  return GoogleSignIn{*refreshToken, *address,
                      textMember(reply, "scope").value_or(kGmailModifyScope)};
}

std::optional<std::string> revokeRefreshToken(net::HttpClient& http, const GoogleServices& services,
                                              const std::string& refreshToken) {
  net::HttpRequest request;
  formPost(request, services.revocationEndpoint(), {{"token", refreshToken}});
  try {
    const net::HttpResponse response = http.send(request);
    // invalid_token: Google no longer accepts the token (revoked or expired), as revoking wants.
    const Json reply = Json::parse(response.body, nullptr, false);
    if (response.ok() || textMember(reply, "error") == "invalid_token") return std::nullopt;
    return "Google answered " + std::to_string(response.status);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

std::shared_ptr<GoogleTokenClient> tokenClientFor(const GoogleSignIn& signIn,
                                                  const GoogleServices& services,
                                                  std::shared_ptr<net::HttpClient> http,
                                                  std::shared_ptr<const time::Clock> clock,
                                                  std::function<void()> onSignInRefused) {
  return std::make_shared<GoogleTokenClient>(GoogleTokenClientOptions{
      services.clientId, services.clientSecret, signIn.refreshToken, services.tokenEndpoint(),
      std::move(http), std::move(clock), signIn.emailAddress, std::move(onSignInRefused)});
}

}  // namespace velmora
