#include "app/outlook_connection.hpp"

#include <fmt/format.h>

#include "app/browser_sign_in.hpp"
#include "base/time.hpp"
#include "mail/imap/imap_connection.hpp"
#include "mail/outlook/microsoft_token_client.hpp"

namespace velmora::app {
namespace {

// The new sign-in's tokens for a first log-in. Refused even renewed, a token this fresh says the
// mailbox takes none, not that the person must sign in again; that is noted here.
class FirstLogInTokens final : public AccessTokenSource {
 public:
  explicit FirstLogInTokens(std::shared_ptr<AccessTokenSource> tokens)
      : tokens_(std::move(tokens)) {}

  std::string accessToken() override { return tokens_->accessToken(); }
  std::string renewedToken(const std::string& refused) override {
    return tokens_->renewedToken(refused);
  }
  std::string signInAgainSentence(const std::string& account) const override {
    refused_ = true;
    return tokens_->signInAgainSentence(account);
  }
  bool refused() const { return refused_; }

 private:
  std::shared_ptr<AccessTokenSource> tokens_;
  mutable bool refused_ = false;
};

// Logs in to the account's IMAP server once, so that a mailbox that will not let Velmora in is
// named now rather than at the first request. A refresh token Microsoft rotates meanwhile is the
// one kept.
void tryFirstLogIn(const OutlookConnectionOptions& options, MicrosoftSignIn& signIn) {
  const auto tokens = std::make_shared<FirstLogInTokens>(microsoftTokenClientFor(
      signIn, options.services, options.http, std::make_shared<time::SystemClock>(), {},
      [&signIn](const std::string&, const std::string& next) { signIn.refreshToken = next; }));
  try {
    ImapConnection(outlookAccountFor(signIn, options.services).imap, tokens);
  } catch (const Error& error) {
    if (tokens->refused()) {
      throw Error(fmt::format(
          "Microsoft signed you in as {}, but its mail server does not let Velmora in, so Outlook "
          "was not connected. IMAP may be turned off for the account: turn it on in Outlook on "
          "the web (Settings, Mail, Forwarding and IMAP), or ask the administrator of a work or "
          "school account.",
          signIn.emailAddress));
    }
    throw Error(fmt::format(
        "Microsoft signed you in as {}, but Velmora could not log in to its mail server, so "
        "Outlook was not connected: {}",
        signIn.emailAddress, error.what()));
  }
}

}  // namespace

MicrosoftSignIn connectOutlook(const OutlookConnectionOptions& options) {
  return connectAndStore(options, "Outlook", kOutlookSignInSecret, microsoftAuthorizationAddress,
                         exchangeMicrosoftCode,
                         [&options](MicrosoftSignIn& signIn) { tryFirstLogIn(options, signIn); });
}

std::string disconnectOutlook(SecretAccess* secrets) {
  forgetSignIn(secrets, kOutlookSignInSecret);
  return "Microsoft offers no way for Velmora to revoke its sign-in, so it was forgotten on this "
         "computer only. To remove Velmora's access too, go to "
         "https://account.live.com/consent/Manage (a personal account) or ask your "
         "organisation's administrator (a work or school account).";
}

std::optional<MicrosoftSignIn> loadOutlookSignIn(SecretAccess& secrets) {
  return loadStoredSignIn(secrets, kOutlookSignInSecret);
}

}  // namespace velmora::app
