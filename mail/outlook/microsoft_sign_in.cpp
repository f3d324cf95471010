/*
 * Connects a MicrosoftServices configuration to the Outlook sign-in. microsoftAuthorizationAddress
 * builds the browser address, which carries the PKCE challenge and the state.
 * exchangeMicrosoftCode redeems the code that comes back and finds the mailbox address in the ID
 * token. The resulting MicrosoftSignIn then feeds outlookAccountFor, for the IMAP and SMTP
 * settings, and microsoftTokenClientFor, for the access tokens. Token requests use the same public
 * client, which has no secret.
 */
#include "mail/outlook/microsoft_sign_in.hpp"

#include <optional>

#include "base/error.hpp"
#include "mail/oauth/token_endpoint.hpp"
#include "mail/outlook/id_token.hpp"
#include "net/url_encoding.hpp"

namespace velmora {
namespace {

OAuthClient publicClient(const MicrosoftServices& services) {
  // The empty secret makes tokenRequest leave client_secret out of the form.
  return {services.clientId, "", services.tokenEndpoint()};
}

std::optional<std::string> certificateOf(const MicrosoftServices& services) {
  // An empty setting gives nullopt, meaning no certificate of its own for either server.
  if (services.certificateFile.empty()) return std::nullopt;
  return services.certificateFile;
}

}  // namespace

std::string microsoftAuthorizationAddress(const MicrosoftServices& services,
                                          const std::string& redirectUri,
                                          const PkceSecrets& secrets) {
  // Only the PKCE challenge goes out here. Its verifier is sent later along with the code, which
  // lets the token endpoint tie the two requests together.
  return services.authorizationEndpoint() + "?" +
         encodeParameters({{"client_id", services.clientId},
                           {"response_type", "code"},
                           {"redirect_uri", redirectUri},
                           {"response_mode", "query"},
                           {"scope", services.scopes},
                           {"state", secrets.state},
                           {"code_challenge", secrets.challenge},
                           {"code_challenge_method", "S256"},
                           {"prompt", "select_account"}});
}

MicrosoftSignIn exchangeMicrosoftCode(const CodeExchange<MicrosoftServices>& exchange) {
  const TokenAnswer answer =
      redeemCode(*exchange.http, publicClient(exchange.services),
                 {exchange.code, exchange.verifier, exchange.redirectUri, exchange.services.scopes},
                 "Microsoft", signInRetries(exchange.sleep));
  const std::optional<std::string> address =
      answer.idToken ? idTokenAddress(*answer.idToken) : std::nullopt;
  if (!address) {
    throw Error(
        "Signed in, but Microsoft did not tell the mailbox's address, so Outlook was not "
        "connected. Please try again.");
  }
  // redeemCode throws unless refreshToken is set, so it holds a value here. When the answer has no
  // scope, the scopes that were asked for are used.
  return MicrosoftSignIn{*answer.refreshToken, *address,
                         answer.scope.value_or(exchange.services.scopes)};
}

ImapAccount outlookAccountFor(const MicrosoftSignIn& signIn, const MicrosoftServices& services) {
  ImapAccount account;
  account.address = signIn.emailAddress;
  account.imap = {.host = services.imapHost,
                  .port = static_cast<int>(services.imapPort),
                  .user = signIn.emailAddress,
                  .password = "",
                  .tls = ImapTls::implicit,
                  .trustedCertificateFile = certificateOf(services)};
  account.smtp = {.host = services.smtpHost,
                  .port = static_cast<int>(services.smtpPort),
                  .user = signIn.emailAddress,
                  .password = "",
                  .tls = SmtpTls::startTls,
                  .trustedCertificateFile = certificateOf(services)};
  return account;
}

std::shared_ptr<MicrosoftTokenClient> microsoftTokenClientFor(
    const MicrosoftSignIn& signIn, const MicrosoftServices& services,
    std::shared_ptr<net::HttpClient> http, std::shared_ptr<const time::Clock> clock,
    std::function<void(const std::string&)> onSignInRefused,
    std::function<void(const std::string&, const std::string&)> onRefreshTokenRotated) {
  return std::make_shared<MicrosoftTokenClient>(
      MicrosoftTokenClientOptions{publicClient(services), signIn.refreshToken, services.scopes,
                                  std::move(http), std::move(clock), signIn.emailAddress,
                                  std::move(onSignInRefused), std::move(onRefreshTokenRotated)});
}

}  // namespace velmora
