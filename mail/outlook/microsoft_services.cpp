/*
 * Gathers the Microsoft sign-in settings and the Outlook server settings. It fills in the build's
 * defaults, then lets a SettingsSource over the config file and the environment replace them one
 * member at a time. Last, it trims final slashes from the authority, so the endpoint addresses
 * built from it do not get a doubled "/".
 */
#include "mail/outlook/microsoft_services.hpp"

#include "mail/outlook/microsoft_services_defaults.hpp"

namespace velmora {
namespace {

// The highest TCP port; 1 is the lowest one accepted.
constexpr std::uint64_t kLastPort = 65535;

}  // namespace

MicrosoftServices loadMicrosoftServices(const std::filesystem::path& configFile,
                                        const EnvironmentLookup& environment) {
  MicrosoftServices services;
  // The defaults go in first, because the source calls below write over these same members.
  services.clientId = microsoft_defaults::kClientId;
  services.authorityUrl = microsoft_defaults::kAuthorityUrl;
  services.scopes = microsoft_defaults::kScopes;
  services.imapHost = microsoft_defaults::kImapHost;
  services.imapPort = microsoft_defaults::kImapPort;
  services.smtpHost = microsoft_defaults::kSmtpHost;
  services.smtpPort = microsoft_defaults::kSmtpPort;
  const SettingsSource source(configFile, environment);
  source.text("clientId", "VELMORA_MICROSOFT_CLIENT_ID", services.clientId);
  source.text("authority", "VELMORA_MICROSOFT_AUTHORITY", services.authorityUrl);
  source.text("scopes", "VELMORA_MICROSOFT_SCOPES", services.scopes);
  source.text("imapHost", "VELMORA_OUTLOOK_IMAP_HOST", services.imapHost);
  source.number("imapPort", "VELMORA_OUTLOOK_IMAP_PORT", 1, kLastPort, services.imapPort);
  source.text("smtpHost", "VELMORA_OUTLOOK_SMTP_HOST", services.smtpHost);
  source.number("smtpPort", "VELMORA_OUTLOOK_SMTP_PORT", 1, kLastPort, services.smtpPort);
  source.text("certificateFile", "VELMORA_OUTLOOK_CERTIFICATE", services.certificateFile);
  // A timeout of 0 lies outside 1 to kLongestSignInTimeoutSeconds, so it cannot turn the wait off.
  source.number("signInTimeoutSeconds", "VELMORA_MICROSOFT_SIGN_IN_TIMEOUT_SECONDS", 1,
                kLongestSignInTimeoutSeconds, services.signInTimeoutSeconds);
  while (services.authorityUrl.ends_with('/')) services.authorityUrl.pop_back();
  return services;
}

std::filesystem::path defaultMicrosoftServicesFile() {
  return configFolderFile("microsoft.json");
}

}  // namespace velmora
