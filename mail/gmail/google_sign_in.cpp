/*
 * Carries out the Google sign-in steps: builds the authorization address with the PKCE challenge,
 * trades the returned code for tokens, reads the mailbox address with the fresh access token,
 * revokes a refresh token, and wraps a stored sign-in in a token client. The exchange repeats its
 * requests under one retry setting, while revocation sends a single request and reports failure as
 * text instead of throwing.
 */
#include "mail/gmail/google_sign_in.hpp"

#include "base/error.hpp"
#include "base/json.hpp"
#include "mail/oauth/json_text.hpp"
#include "mail/oauth/token_endpoint.hpp"
#include "net/fetch_with_retry.hpp"
#include "net/url_encoding.hpp"

namespace velmora {

std::string authorizationAddress(const GoogleServices& services, const std::string& redirectUri,
                                 const PkceSecrets& secrets) {
  // access_type=offline and prompt=consent ask Google to issue a refresh token; S256 says the
  // challenge is the SHA-256 form of the verifier, and state comes back with the code to be
  // checked.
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

GoogleSignIn exchangeCode(const CodeExchange<GoogleServices>& exchange) {
  // One retry setting, shared by the token request and the profile request.
  const net::RetryOptions retries = signInRetries(exchange.sleep);
  const OAuthClient client{exchange.services.clientId, exchange.services.clientSecret,
                           exchange.services.tokenEndpoint()};
  const TokenAnswer answer =
      redeemCode(*exchange.http, client,
                 {exchange.code, exchange.verifier, exchange.redirectUri, ""}, "Google", retries);

  net::HttpRequest profileRequest;
  // The address is read from the profile, using the access token just issued.
  profileRequest.url = exchange.services.gmailBaseUrl + "/gmail/v1/users/me/profile";
  profileRequest.headers = {{"Authorization", "Bearer " + answer.accessToken}};
  const net::HttpResponse profileResponse =
      net::fetchWithRetry(*exchange.http, profileRequest, retries);
  // Thrown before anything is kept, so the new tokens are dropped.
  if (!profileResponse.ok()) throw Error("Signed in, but could not read the mailbox address.");
  // Parsed without exceptions, so a body that is not JSON reaches the address check below.
  const Json profile = Json::parse(profileResponse.body, nullptr, false);
  const auto address = textMember(profile, "emailAddress");
  if (!address || address->empty()) {
    throw Error(
        "Signed in, but Gmail did not tell the mailbox's address, so it was not connected. "
        "Please try again.");
  }
  // The scope falls back to the modify scope when the token answer names none.
  return GoogleSignIn{*answer.refreshToken, *address, answer.scope.value_or(kGmailModifyScope)};
}

std::optional<std::string> revokeRefreshToken(net::HttpClient& http, const GoogleServices& services,
                                              const std::string& refreshToken) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = services.revocationEndpoint();
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = encodeParameters({{"token", refreshToken}});
  try {
    // Sent once, without the retries the exchange uses.
    const net::HttpResponse response = http.send(request);
    // invalid_token: Google no longer accepts the token (revoked or expired), as revoking wants.
    const Json reply = Json::parse(response.body, nullptr, false);
    // A token Google no longer accepts counts as revoked, as does a success.
    if (response.ok() || textMember(reply, "error") == "invalid_token") return std::nullopt;
    // Any other answer is reported by status, for example "Google answered 503".
    return "Google answered " + std::to_string(response.status);
  } catch (const std::exception& error) {
    // Errors from sending come back as their message, so this function itself does not throw from
    // the request.
    return std::string(error.what());
  }
}

std::shared_ptr<GoogleTokenClient> tokenClientFor(const GoogleSignIn& signIn,
                                                  const GoogleServices& services,
                                                  std::shared_ptr<net::HttpClient> http,
                                                  std::shared_ptr<const time::Clock> clock,
                                                  std::function<void()> onSignInRefused) {
  // Fields in GoogleTokenClientOptions order: client, refresh token, endpoint, HTTP client, clock,
  // account, callback.
  return std::make_shared<GoogleTokenClient>(GoogleTokenClientOptions{
      services.clientId, services.clientSecret, signIn.refreshToken, services.tokenEndpoint(),
      std::move(http), std::move(clock), signIn.emailAddress, std::move(onSignInRefused)});
}

}  // namespace velmora
