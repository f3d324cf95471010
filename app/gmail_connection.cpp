/*
 * Binds the shared browser sign-in helpers to Google's stored secret name and its address and
 * code-exchange functions. When disconnecting cannot revoke the token, it adds advice on revoking
 * by hand.
 */
#include "app/gmail_connection.hpp"

#include "app/browser_sign_in.hpp"

namespace velmora::app {
namespace {

// Where a person removes a program's access to their Google account.
constexpr const char* kGooglePermissionsPage = "https://myaccount.google.com/permissions";

}  // namespace

GoogleSignIn connectGmail(const GmailConnectionOptions& options) {
  return connectAndStore(options, "Gmail", kGoogleSignInSecret, authorizationAddress, exchangeCode);
}

std::optional<std::string> disconnectGmail(const GmailConnectionOptions& options,
                                           const GoogleSignIn& signIn) {
  const std::optional<std::string> failure =
      revokeRefreshToken(*options.http, options.services, signIn.refreshToken);
  // The stored sign-in is forgotten before the outcome is checked, so a failed revocation still
  // leaves no stored sign-in.
  forgetSignIn(options.secrets.get(), kGoogleSignInSecret);
  if (!failure) return std::nullopt;
  // The failure text from the revocation is embedded in the sentence, together with the
  // permissions page.
  return "Revoking the sign-in at Google failed (" + *failure +
         "), so Google may still accept it: remove Velmora's access by hand at " +
         kGooglePermissionsPage + ".";
}

bool storeRefusedSignIn(SecretAccess& secrets, GoogleSignIn signIn) {
  return storeRefusedSignIn(secrets, kGoogleSignInSecret, std::move(signIn));
}

std::optional<GoogleSignIn> loadGoogleSignIn(SecretAccess& secrets) {
  return loadStoredSignIn(secrets, kGoogleSignInSecret);
}

}  // namespace velmora::app
