/*
 * Builds the form-encoded POST requests a token endpoint takes, for redeeming an authorization
 * code and for refreshing, and reads JSON answers back into tokens, error codes and readable
 * refusal reasons. tokenRequest is the one builder, and the two request kinds differ only in their
 * grant parameters. redeemCode puts the pieces together for a sign-in. It sends through
 * fetchWithRetry with the options signInRetries makes, then turns a refusal or an incomplete
 * answer into an Error.
 */
#include "mail/oauth/token_endpoint.hpp"

#include <algorithm>

#include "base/error.hpp"
#include "base/json.hpp"
#include "mail/oauth/json_text.hpp"
#include "net/url_encoding.hpp"

namespace velmora {
namespace {

// Five attempts in all, and the wait is fixed at 1.5 seconds because signInRetries uses it as both
// the base and the longest delay.
constexpr int kSignInAttempts = 5;
constexpr int kSignInWaitMilliseconds = 1500;
constexpr double kDefaultLifetimeSeconds = 3600;
constexpr double kLongestLifetimeSeconds = 86400;

net::HttpRequest tokenRequest(const OAuthClient& client, const UrlParameters& grant,
                              const std::string& scope) {
  // Parameters go in a fixed order: client_id, then client_secret only for a confidential client,
  // then the grant's own parameters, then scope when it is not empty.
  UrlParameters form{{"client_id", client.clientId}};
  if (!client.clientSecret.empty()) form.emplace_back("client_secret", client.clientSecret);
  form.insert(form.end(), grant.begin(), grant.end());
  if (!scope.empty()) form.emplace_back("scope", scope);
  net::HttpRequest request;
  request.method = "POST";
  request.url = client.tokenUrl;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = encodeParameters(form);
  return request;
}

Json answerOf(const net::HttpResponse& response) {
  return Json::parse(response.body, nullptr, false);
}

}  // namespace

net::HttpRequest codeRedemptionRequest(const OAuthClient& client,
                                       const CodeRedemption& redemption) {
  return tokenRequest(client,
                      {{"code", redemption.code},
                       {"code_verifier", redemption.verifier},
                       {"redirect_uri", redemption.redirectUri},
                       {"grant_type", "authorization_code"}},
                      redemption.scope);
}

net::HttpRequest refreshRequest(const OAuthClient& client, const std::string& refreshToken,
                                const std::string& scope) {
  return tokenRequest(client, {{"refresh_token", refreshToken}, {"grant_type", "refresh_token"}},
                      scope);
}

std::optional<TokenAnswer> readTokenAnswer(const net::HttpResponse& response) {
  const Json answer = answerOf(response);
  const auto accessToken = textMember(answer, "access_token");
  // A success status alone is not enough: the body must also hold access_token as text.
  if (!response.ok() || !accessToken) return std::nullopt;
  // A lifetime past a day (or below zero) is no service's; kept in range it converts safely.
  const auto expiresIn = answer.find("expires_in");
  // An expires_in that is not a JSON number, whether missing or sent as the text "3600", falls
  // back to an hour. A value of 90000 is cut to 86400, which gives a lifetime of 86,400,000 ms.
  const double seconds =
      std::clamp(expiresIn != answer.end() && expiresIn->is_number() ? expiresIn->get<double>()
                                                                     : kDefaultLifetimeSeconds,
                 0.0, kLongestLifetimeSeconds);
  return TokenAnswer{*accessToken, textMember(answer, "refresh_token"), textMember(answer, "scope"),
                     textMember(answer, "id_token"),
                     std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000))};
}

std::string tokenErrorCode(const net::HttpResponse& response) {
  return textOf(answerOf(response), "error");
}

std::string tokenRefusalReason(const net::HttpResponse& response, const std::string& service) {
  const Json answer = answerOf(response);
  // Microsoft's descriptions go on with trace and correlation ids on lines of their own.
  const std::string description = textOf(answer, "error_description");
  // find_first_of gives npos when there is no line break, and substr(0, npos) keeps the whole
  // text. "Token expired.\r\nTrace ID: ..." keeps only "Token expired.".
  const std::string firstLine = description.substr(0, description.find_first_of("\r\n"));
  if (!firstLine.empty()) return firstLine;
  const std::string code = textOf(answer, "error");
  if (!code.empty()) return code;
  // With neither text, as with an HTML error page, the status is reported instead: service
  // "Google" and status 502 give "Google's token service answered 502.".
  return service + "'s token service answered " + std::to_string(response.status) + ".";
}

TokenAnswer redeemCode(net::HttpClient& http, const OAuthClient& client,
                       const CodeRedemption& redemption, const std::string& service,
                       const net::RetryOptions& retries) {
  const net::HttpResponse response =
      net::fetchWithRetry(http, codeRedemptionRequest(client, redemption), retries);
  if (!response.ok()) {
    throw Error(service + " sign-in failed: " + tokenRefusalReason(response, service));
  }
  const std::optional<TokenAnswer> answer = readTokenAnswer(response);
  // The stored sign-in depends on the refresh token, so it is required. A missing answer means
  // there was no access token, and an answer without a refresh token names the refresh token.
  if (!answer || !answer->refreshToken) {
    throw Error(service + " sign-in failed: " + service + "'s answer held no " +
                (answer ? "refresh token" : "access token") +
                ", so Velmora cannot stay signed in. Please try again.");
  }
  return *answer;
}

net::RetryOptions signInRetries(std::function<void(std::chrono::milliseconds)> sleep) {
  net::RetryOptions options;
  options.maxAttempts = kSignInAttempts;
  options.baseDelayMilliseconds = kSignInWaitMilliseconds;
  options.maxDelayMilliseconds = kSignInWaitMilliseconds;
  // Every response counts as final, so only a request that got no answer at all is tried again.
  options.isFinal = [](const net::HttpResponse&) { return true; };
  options.sleep = std::move(sleep);
  return options;
}

}  // namespace velmora
