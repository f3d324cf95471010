#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/fetch_with_retry.hpp"
#include "net/http_client.hpp"

namespace velmora {

// A program's registration at an OAuth 2.0 token endpoint (RFC 6749, sections 4.1.3 and 6).
struct OAuthClient {
  std::string clientId;
  std::string clientSecret;  // empty: a public client, which sends none
  std::string tokenUrl;
};

// Trading an authorization code for tokens; `scope` is sent when not empty.
struct CodeRedemption {
  std::string code;
  std::string verifier;
  std::string redirectUri;
  std::string scope;
};

net::HttpRequest codeRedemptionRequest(const OAuthClient& client, const CodeRedemption& redemption);
// A new access token from a refresh token; `scope` is sent when not empty.
net::HttpRequest refreshRequest(const OAuthClient& client, const std::string& refreshToken,
                                const std::string& scope);

// What a token endpoint gives.
struct TokenAnswer {
  std::string accessToken;
  std::optional<std::string> refreshToken;  // a new one when the service rotates them
  std::optional<std::string> scope;
  std::optional<std::string> idToken;
  std::chrono::milliseconds lifetime{0};  // expires_in, an hour when absent, a day at most
};

// The answer of a successful request that holds an access token; nothing otherwise.
std::optional<TokenAnswer> readTokenAnswer(const net::HttpResponse& response);
// The refusal's `error` code ("invalid_grant"), or "" when it has none.
std::string tokenErrorCode(const net::HttpResponse& response);
// Why the service refused, in its own words: the first line of `error_description`, else `error`,
// else "<service>'s token service answered <status>."
std::string tokenRefusalReason(const net::HttpResponse& response, const std::string& service);

// What a service's own code needs to trade the code a sign-in brought back (the exchange of
// Google's or Microsoft's sign-in).
template <typename Services>
struct CodeExchange {
  std::shared_ptr<net::HttpClient> http;
  Services services;
  std::string code;
  std::string verifier;
  std::string redirectUri;
  // How to wait between attempts of a request that got no answer; tests only record it.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Trades the code for tokens (with signInRetries). Throws Error "<service> sign-in failed: ..."
// when the service refuses or its answer lacks the access token or the refresh token, or the
// request path's "Could not reach ..." error. The answer has its refreshToken.
TokenAnswer redeemCode(net::HttpClient& http, const OAuthClient& client,
                       const CodeRedemption& redemption, const std::string& service,
                       const net::RetryOptions& retries);

// The sign-in's requests: an answer is final; one that got none is tried again, five times in
// all, 1.5 seconds apart. `sleep` waits between them (tests only record the waits).
net::RetryOptions signInRetries(std::function<void(std::chrono::milliseconds)> sleep);

}  // namespace velmora
