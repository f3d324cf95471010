#pragma once

#include <optional>
#include <string>

#include "app/browser_sign_in.hpp"
#include "app/secret_access.hpp"
#include "app/sign_in_platform.hpp"
#include "mail/outlook/microsoft_services.hpp"
#include "mail/outlook/microsoft_sign_in.hpp"

namespace velmora::app {

using OutlookConnectionOptions = SignInOptions<MicrosoftServices>;

// The whole Microsoft sign-in, a first log-in at the account's IMAP server with it, and the stored
// sign-in under "outlook.auth". Throws velmora::Error with one sentence for the person (a mailbox
// that refuses even a fresh token has its own, since signing in again would not help); nothing is
// stored unless everything succeeded.
MicrosoftSignIn connectOutlook(const OutlookConnectionOptions& options);
// Forgets the stored sign-in. Microsoft offers a program without a secret no way to revoke it, so
// returns the note that says so and where the person removes Velmora's access. Never throws.
std::string disconnectOutlook(SecretAccess* secrets);
// The stored sign-in, or nothing (also when it cannot be read or is not valid).
std::optional<MicrosoftSignIn> loadOutlookSignIn(SecretAccess& secrets);

}  // namespace velmora::app
