#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/time.hpp"
#include "mail/imap/imap_account.hpp"
#include "mail/oauth/pkce.hpp"
#include "mail/oauth/stored_sign_in.hpp"
#include "mail/oauth/token_endpoint.hpp"
#include "mail/outlook/microsoft_services.hpp"
#include "mail/outlook/microsoft_token_client.hpp"
#include "net/http_client.hpp"

namespace velmora {

inline constexpr const char* kOutlookSignInSecret = "outlook.auth";

// The stored Microsoft sign-in of an Outlook.com or Microsoft 365 account: one per computer.
using MicrosoftSignIn = StoredSignIn;

// The authorization address: client_id, response_type, redirect_uri, response_mode, scope, state,
// code_challenge, code_challenge_method and prompt (the person picks the account).
std::string microsoftAuthorizationAddress(const MicrosoftServices& services,
                                          const std::string& redirectUri,
                                          const PkceSecrets& secrets);

// Trades the code for tokens as a public client (no secret) and takes the account's address from
// the ID token. Throws Error "Microsoft sign-in failed: ...", "Signed in, but Microsoft did not
// tell the mailbox's address, ..." or the request path's "Could not reach ..." error. Stores
// nothing.
MicrosoftSignIn exchangeMicrosoftCode(const CodeExchange<MicrosoftServices>& exchange);

// The Outlook mailbox of a sign-in: its servers from the settings, the address as the log-in name
// at both, TLS from the first byte for IMAP and STARTTLS for SMTP.
ImapAccount outlookAccountFor(const MicrosoftSignIn& signIn, const MicrosoftServices& services);

// The access tokens of a stored sign-in (see MicrosoftTokenClientOptions for the callbacks).
std::shared_ptr<MicrosoftTokenClient> microsoftTokenClientFor(
    const MicrosoftSignIn& signIn, const MicrosoftServices& services,
    std::shared_ptr<net::HttpClient> http, std::shared_ptr<const time::Clock> clock,
    std::function<void(const std::string&)> onSignInRefused = {},
    std::function<void(const std::string&, const std::string&)> onRefreshTokenRotated = {});

}  // namespace velmora
