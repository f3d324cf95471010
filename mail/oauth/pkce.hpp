#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The secrets of one sign-in attempt (PKCE with S256, RFC 7636).
struct PkceSecrets {
  std::string verifier;   // 32 random bytes, base64url: 43 characters
  std::string challenge;  // SHA-256 of the verifier's characters, base64url
  std::string state;      // 16 random bytes, base64url: 22 characters
};

// From the system's secure random generator; throws Error when it cannot give any.
PkceSecrets makePkceSecrets();
std::string codeChallengeFor(std::string_view verifier);

}  // namespace velmora
