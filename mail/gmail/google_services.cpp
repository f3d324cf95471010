/*
 * Builds the Google service settings from the build's defaults, then lets a settings source
 * replace each one, from the config file member and then from the environment variable named
 * beside it. The sign-in wait is read as a bounded whole number.
 */
#include "mail/gmail/google_services.hpp"

#include "mail/gmail/google_services_defaults.hpp"

namespace velmora {

GoogleServices loadGoogleServices(const std::filesystem::path& configFile,
                                  const EnvironmentLookup& environment) {
  // Aggregate order follows GoogleServices' members; signInTimeoutSeconds is not listed and keeps
  // its default.
  GoogleServices services{google_defaults::kClientId,     google_defaults::kClientSecret,
                          google_defaults::kGmailBaseUrl, google_defaults::kAuthorizationBaseUrl,
                          google_defaults::kTokenBaseUrl, google_defaults::kRevocationBaseUrl};
  // Each call below leaves its field untouched when neither source gives a usable value.
  const SettingsSource source(configFile, environment);
  source.text("clientId", "VELMORA_GOOGLE_CLIENT_ID", services.clientId);
  source.text("clientSecret", "VELMORA_GOOGLE_CLIENT_SECRET", services.clientSecret);
  source.text("gmailBaseUrl", "VELMORA_GMAIL_BASE_URL", services.gmailBaseUrl);
  source.text("authorizationBaseUrl", "VELMORA_GOOGLE_AUTH_BASE_URL",
              services.authorizationBaseUrl);
  source.text("tokenBaseUrl", "VELMORA_GOOGLE_TOKEN_BASE_URL", services.tokenBaseUrl);
  source.text("revocationBaseUrl", "VELMORA_GOOGLE_REVOKE_BASE_URL", services.revocationBaseUrl);
  // Bounded from 1 to kLongestSignInTimeoutSeconds; a value outside that range is not taken.
  source.number("signInTimeoutSeconds", "VELMORA_GOOGLE_SIGN_IN_TIMEOUT_SECONDS", 1,
                kLongestSignInTimeoutSeconds, services.signInTimeoutSeconds);
  return services;
}

std::filesystem::path defaultGoogleServicesFile() {
  // A fixed name inside the program's config folder.
  return configFolderFile("google.json");
}

}  // namespace velmora
