#pragma once

#include <string>

namespace velmora {

// The SASL mechanisms that log in with an OAuth 2.0 access token: RFC 7628's OAUTHBEARER, and
// XOAUTH2, the older form Google and Microsoft document.
enum class OAuthMechanism { oauthBearer, xoauth2 };

// "OAUTHBEARER" or "XOAUTH2", as servers list and clients name them.
const char* mechanismName(OAuthMechanism mechanism);

// The client's first message, before base64. XOAUTH2: "user=" user ^A "auth=Bearer " token ^A^A.
// OAUTHBEARER: the GS2 header naming the user, then host, port and token, each ending in ^A.
std::string oauthFirstMessage(OAuthMechanism mechanism, const std::string& user,
                              const std::string& token, const std::string& host, int port);

// The answer to the challenge in which a server reports a refused token (a JSON text) before it
// completes the exchange: empty for XOAUTH2, ^A for OAUTHBEARER (RFC 7628, section 3.2.3).
std::string oauthErrorAcknowledgement(OAuthMechanism mechanism);

}  // namespace velmora
