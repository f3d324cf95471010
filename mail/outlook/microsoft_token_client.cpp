/*
 * Supplies an Outlook account's access tokens by refreshing a stored Microsoft sign-in.
 * AccessTokenCache decides when refresh runs. refresh sends the refresh token, records a rotated
 * one under refreshTokenMutex_ and tells the owner about it. An invalid_grant refusal becomes the
 * sign-in-again sentence, and onSignInRefused is told the refused token first.
 */
#include "mail/outlook/microsoft_token_client.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "mail/oauth/stored_sign_in.hpp"

namespace velmora {
namespace {

constexpr const char* kConnectAnywhere =
    "press Connect Outlook in the sidebar, or run velmora-cli outlook connect in a terminal";

}  // namespace

std::string outlookSignInAgainSentence(const std::string& account,
                                       const std::string& howToConnect) {
  return refusedSignInSentence("Microsoft", account, "Outlook", howToConnect);
}

MicrosoftTokenClient::MicrosoftTokenClient(MicrosoftTokenClientOptions options)
    : options_(std::move(options)), cache_(options_.clock, [this] { return refresh(); }) {}

// A mail server refused even a renewed token: the sign-in no longer opens the mailbox.
std::string MicrosoftTokenClient::signInAgainSentence(const std::string&) const {
  // The account passed in is not used; the sentence names options_.account.
  return signInAgain();
}

std::string MicrosoftTokenClient::signInAgain() const {
  if (options_.onSignInRefused) options_.onSignInRefused(refreshToken());
  return outlookSignInAgainSentence(options_.account, kConnectAnywhere);
}

std::string MicrosoftTokenClient::refreshToken() const {
  std::lock_guard lock(refreshTokenMutex_);
  return options_.refreshToken;
}

// The cache runs one refresh at a time.
IssuedToken MicrosoftTokenClient::refresh() {
  const std::string used = refreshToken();
  const net::HttpResponse response =
      options_.http->send(refreshRequest(options_.client, used, options_.scopes));
  if (const std::optional<TokenAnswer> answer = readTokenAnswer(response)) {
    if (answer->refreshToken && *answer->refreshToken != used) {
      {
        std::lock_guard lock(refreshTokenMutex_);
        options_.refreshToken = *answer->refreshToken;
      }
      if (options_.onRefreshTokenRotated) {
        options_.onRefreshTokenRotated(used, *answer->refreshToken);
      }
    }
    return {answer->accessToken, answer->lifetime};
  }
  const std::string code = tokenErrorCode(response);
  if (code == "invalid_grant") throw Error(signInAgain());
  // Status 400 with error "invalid_request" gives "Microsoft token refresh failed (400):
  // invalid_request".
  throw Error(fmt::format("Microsoft token refresh failed ({}): {}", response.status,
                          code.empty() ? "unknown error" : code));
}

}  // namespace velmora
