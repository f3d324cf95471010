#pragma once

#include <optional>
#include <string>

namespace velmora {

// The signed-in account's address from an OpenID Connect ID token (a JWT): its `email` claim, else
// its `preferred_username` when that is an address. Nothing when the token cannot be read or names
// no address. The token came straight from the token endpoint over TLS, so its signature is not
// checked (OpenID Connect Core, section 3.1.3.7).
std::optional<std::string> idTokenAddress(const std::string& idToken);

}  // namespace velmora
