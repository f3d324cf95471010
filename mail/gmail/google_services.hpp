#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "mail/oauth/service_settings.hpp"

namespace velmora {

// Where Google sign-in and Gmail are reached, and the program's Google registration. Each
// address is a base; the fixed paths (/o/oauth2/v2/auth, /token, /revoke, /gmail/v1/users/me)
// are added to it.
struct GoogleServices {
  std::string clientId;  // empty: Gmail sign-in is not set up on this computer
  std::string clientSecret;
  std::string gmailBaseUrl;
  std::string authorizationBaseUrl;
  std::string tokenBaseUrl;
  std::string revocationBaseUrl;
  std::uint64_t signInTimeoutSeconds = kSignInTimeoutSeconds;

  std::string authorizationEndpoint() const { return authorizationBaseUrl + "/o/oauth2/v2/auth"; }
  std::string tokenEndpoint() const { return tokenBaseUrl + "/token"; }
  std::string revocationEndpoint() const { return revocationBaseUrl + "/revoke"; }
};

// The build's values, replaced by the members of the JSON file (clientId, clientSecret,
// gmailBaseUrl, authorizationBaseUrl, tokenBaseUrl, revocationBaseUrl) when it exists, and
// then by the environment (VELMORA_GOOGLE_CLIENT_ID, VELMORA_GOOGLE_CLIENT_SECRET,
// VELMORA_GMAIL_BASE_URL, VELMORA_GOOGLE_AUTH_BASE_URL, VELMORA_GOOGLE_TOKEN_BASE_URL,
// VELMORA_GOOGLE_REVOKE_BASE_URL). The sign-in's wait is signInTimeoutSeconds in the file and
// VELMORA_GOOGLE_SIGN_IN_TIMEOUT_SECONDS in the environment (tests shorten it), a whole number
// from 1 to 3,600. A file that cannot be read as a JSON object is ignored; members that are not
// texts, and waits out of range, are ignored.
GoogleServices loadGoogleServices(const std::filesystem::path& configFile,
                                  const EnvironmentLookup& environment);

// $XDG_CONFIG_HOME (else ~/.config) / com.tessaly.desktop / google.json
std::filesystem::path defaultGoogleServicesFile();

}  // namespace velmora
