#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "mail/oauth/service_settings.hpp"

namespace velmora {

// Where the Microsoft sign-in happens, the program's Microsoft registration, what it asks for,
// and the Outlook servers the signed-in account is read and sent through.
struct MicrosoftServices {
  std::string clientId;      // empty: Outlook sign-in is not set up on this computer
  std::string authorityUrl;  // the sign-in service and tenant, without a final "/"
  std::string scopes;        // separated by spaces
  std::string imapHost;
  std::uint64_t imapPort = 993;  // TLS from the first byte
  std::string smtpHost;
  std::uint64_t smtpPort = 587;  // STARTTLS
  // A PEM certificate trusted for both servers instead of the system's authorities; empty: none.
  std::string certificateFile;
  std::uint64_t signInTimeoutSeconds = kSignInTimeoutSeconds;

  std::string authorizationEndpoint() const { return authorityUrl + "/oauth2/v2.0/authorize"; }
  std::string tokenEndpoint() const { return authorityUrl + "/oauth2/v2.0/token"; }
};

// The build's values, replaced by the members of the JSON file when it exists, and then by the
// environment:
//   clientId              VELMORA_MICROSOFT_CLIENT_ID
//   authority             VELMORA_MICROSOFT_AUTHORITY
//   scopes                VELMORA_MICROSOFT_SCOPES
//   imapHost, imapPort    VELMORA_OUTLOOK_IMAP_HOST, VELMORA_OUTLOOK_IMAP_PORT
//   smtpHost, smtpPort    VELMORA_OUTLOOK_SMTP_HOST, VELMORA_OUTLOOK_SMTP_PORT
//   certificateFile       VELMORA_OUTLOOK_CERTIFICATE
//   signInTimeoutSeconds  VELMORA_MICROSOFT_SIGN_IN_TIMEOUT_SECONDS (1 to 3,600)
// Ports are whole numbers from 1 to 65,535. A file that cannot be read as a JSON object is
// ignored, and so are members of the wrong kind and numbers out of range.
MicrosoftServices loadMicrosoftServices(const std::filesystem::path& configFile,
                                        const EnvironmentLookup& environment);

// $XDG_CONFIG_HOME (else ~/.config) / com.tessaly.desktop / microsoft.json
std::filesystem::path defaultMicrosoftServicesFile();

}  // namespace velmora
