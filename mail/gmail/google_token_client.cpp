/*
 * Supplies the refresh step behind AccessTokenCache for Google: the constructor hands the cache a
 * callback that runs refresh, and the cache decides when it is called. A refusal with
 * invalid_grant first tells onSignInRefused, then throws the error asking the person to connect
 * again; other failures throw with the status and code.
 */
#include "mail/gmail/google_token_client.hpp"

#include <fmt/format.h>

#include "mail/oauth/stored_sign_in.hpp"
#include "mail/oauth/token_endpoint.hpp"

namespace velmora {

std::string refusedSignInSentence(const std::string& account, const std::string& howToConnect) {
  // Fills in the provider and service names for the shared sentence.
  return refusedSignInSentence("Google", account, "Gmail", howToConnect);
}

GoogleReauthenticationRequiredError::GoogleReauthenticationRequiredError(const std::string& account)
    : Error(refusedSignInSentence(account,
                                  "press Connect Gmail in the sidebar, or run velmora-cli gmail "
                                  "connect in a terminal")) {}

// cache_ is declared after options_, so options_ is already set; the captured this is used only
// when the cache calls back.
GoogleTokenClient::GoogleTokenClient(GoogleTokenClientOptions options)
    : options_(std::move(options)), cache_(options_.clock, [this] { return refresh(); }) {}

IssuedToken GoogleTokenClient::refresh() const {
  const OAuthClient client{options_.clientId, options_.clientSecret, options_.tokenUrl};
  // One request with no retry of its own.
  const net::HttpResponse response =
      options_.http->send(refreshRequest(client, options_.refreshToken, ""));
  // A readable token answer gives the token and its lifetime as issued.
  if (const std::optional<TokenAnswer> answer = readTokenAnswer(response)) {
    return {answer->accessToken, answer->lifetime};
  }
  const std::string code = tokenErrorCode(response);
  if (code == "invalid_grant") {
    // The callback runs before the throw, so it hears of every refusal even when the caller
    // catches the error.
    if (options_.onSignInRefused) options_.onSignInRefused();
    throw GoogleReauthenticationRequiredError(options_.account);
  }
  // Status 400 with no code gives "Google token refresh failed (400): unknown error".
  throw Error(fmt::format("Google token refresh failed ({}): {}", response.status,
                          code.empty() ? "unknown error" : code));
}

}  // namespace velmora
