#pragma once

#include <optional>
#include <string>

#include "app/browser_sign_in.hpp"
#include "app/secret_access.hpp"
#include "app/sign_in_platform.hpp"
#include "mail/gmail/google_services.hpp"
#include "mail/gmail/google_sign_in.hpp"

namespace velmora::app {

using GmailConnectionOptions = SignInOptions<GoogleServices>;

// The whole sign-in (Google's exchange and profile) and the stored sign-in under "gmail.auth".
// Throws velmora::Error with one sentence for the person; nothing is stored unless everything
// succeeded.
GoogleSignIn connectGmail(const GmailConnectionOptions& options);
// Revokes the token at Google and forgets the stored sign-in, also when revoking fails; then
// returns the sentence that says so and how to revoke by hand. Never throws.
std::optional<std::string> disconnectGmail(const GmailConnectionOptions& options,
                                           const GoogleSignIn& signIn);
// The stored sign-in, or nothing (also when it cannot be read or is not valid).
std::optional<GoogleSignIn> loadGoogleSignIn(SecretAccess& secrets);
// Keeps the sign-in marked as refused by Google, so every front end says so; false when it
// could not be stored (the running program knows all the same).
bool storeRefusedSignIn(SecretAccess& secrets, GoogleSignIn signIn);

}  // namespace velmora::app
