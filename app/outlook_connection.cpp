#include "app/outlook_connection.hpp"

#include "app/browser_sign_in.hpp"

namespace velmora::app {

MicrosoftSignIn connectOutlook(const OutlookConnectionOptions& options) {
  return connectAndStore(options, "Outlook", kOutlookSignInSecret, microsoftAuthorizationAddress,
                         exchangeMicrosoftCode);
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
