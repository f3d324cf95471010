/*
 * Maps an e-mail address's domain to a provider's known servers through a fixed table, with a
 * suffix rule for Microsoft 365 tenant domains, and turns a match into a note for the person. The
 * table is built once, on first use. Two helpers fill in the usual port and TLS layouts, and the
 * provider helpers set the sign-in flags that presetNote reads.
 */
#include "app/mail_server_presets.hpp"

#include <string_view>
#include <vector>

#include "base/text.hpp"

namespace velmora::app {
namespace {

struct DomainPreset {
  std::string_view domain;
  MailServerPreset preset;
};

// Port 993 for IMAP and 465 for SMTP, both with TLS from the first byte.
MailServerPreset implicitBoth(const char* provider, const char* imapHost, const char* smtpHost) {
  return {provider, {imapHost, 993, "implicit", smtpHost, 465, "implicit"}};
}

// IMAP stays implicit on 993, while submission goes to 587 and upgrades with STARTTLS.
MailServerPreset submissionStartTls(const char* provider, const char* imapHost,
                                    const char* smtpHost) {
  return {provider, {imapHost, 993, "implicit", smtpHost, 587, "startTls"}};
}

// Microsoft's servers take only an OAuth sign-in, for Outlook.com and Microsoft 365 alike.
MailServerPreset microsoftSignIn(const char* provider) {
  MailServerPreset preset =
      submissionStartTls(provider, "outlook.office365.com", "smtp-mail.outlook.com");
  preset.signInOnly = true;
  return preset;
}

MailServerPreset gmail() {
  MailServerPreset preset = implicitBoth("Gmail", "imap.gmail.com", "smtp.gmail.com");
  preset.googleSignIn = true;
  return preset;
}

constexpr std::string_view kMicrosoft365Domains = ".onmicrosoft.com";

// Only providers whose servers are certain; an unknown domain leaves the fields to the person.
const std::vector<DomainPreset>& presets() {
  // A function-local static, so the table is built on the first call and shared after that. Lookup
  // is a linear scan for an exact match on the lower-cased domain, so every key here must be
  // lower-case.
  static const std::vector<DomainPreset> table{
      {"fastmail.com", implicitBoth("Fastmail", "imap.fastmail.com", "smtp.fastmail.com")},
      {"posteo.de", submissionStartTls("Posteo", "posteo.de", "posteo.de")},
      {"posteo.net", submissionStartTls("Posteo", "posteo.de", "posteo.de")},
      {"mailbox.org", implicitBoth("mailbox.org", "imap.mailbox.org", "smtp.mailbox.org")},
      {"gmx.de", implicitBoth("GMX", "imap.gmx.net", "mail.gmx.net")},
      {"gmx.net", implicitBoth("GMX", "imap.gmx.net", "mail.gmx.net")},
      {"web.de", submissionStartTls("WEB.DE", "imap.web.de", "smtp.web.de")},
      {"gmail.com", gmail()},
      {"googlemail.com", gmail()},
      {"outlook.com", microsoftSignIn("Outlook.com")},
      {"hotmail.com", microsoftSignIn("Outlook.com")},
      {"live.com", microsoftSignIn("Outlook.com")},
      {"msn.com", microsoftSignIn("Outlook.com")},
      {"outlook.de", microsoftSignIn("Outlook.com")},
      {"outlook.fr", microsoftSignIn("Outlook.com")},
      {"hotmail.co.uk", microsoftSignIn("Outlook.com")},
      {"hotmail.de", microsoftSignIn("Outlook.com")},
      {"hotmail.fr", microsoftSignIn("Outlook.com")},
      {"live.co.uk", microsoftSignIn("Outlook.com")},
      {"live.de", microsoftSignIn("Outlook.com")},
      {"live.fr", microsoftSignIn("Outlook.com")},
      {"icloud.com", submissionStartTls("iCloud Mail", "imap.mail.me.com", "smtp.mail.me.com")},
      {"me.com", submissionStartTls("iCloud Mail", "imap.mail.me.com", "smtp.mail.me.com")},
      {"mac.com", submissionStartTls("iCloud Mail", "imap.mail.me.com", "smtp.mail.me.com")},
      {"yahoo.com", implicitBoth("Yahoo Mail", "imap.mail.yahoo.com", "smtp.mail.yahoo.com")},
      {"zoho.com", implicitBoth("Zoho Mail", "imap.zoho.com", "smtp.zoho.com")},
      {"aol.com", implicitBoth("AOL Mail", "imap.aol.com", "smtp.aol.com")},
  };
  return table;
}

}  // namespace

std::optional<MailServerPreset> presetForAddress(const std::string& address) {
  const std::size_t at = address.rfind('@');
  if (at == std::string::npos) return std::nullopt;
  // Trimmed and lower-cased, so "me@ FastMail.COM " matches the key "fastmail.com".
  const std::string domain = text::toLower(text::trim(std::string_view(address).substr(at + 1)));
  for (const DomainPreset& entry : presets()) {
    if (entry.domain == domain) return entry.preset;
  }
  // Tried only after the exact entries. The size check turns away the bare ".onmicrosoft.com",
  // while "team.onmicrosoft.com" gets the sign-in-only Microsoft 365 preset.
  if (domain.size() > kMicrosoft365Domains.size() && domain.ends_with(kMicrosoft365Domains)) {
    return microsoftSignIn("Microsoft 365");
  }
  return std::nullopt;
}

std::optional<std::string> presetNote(const MailServerPreset& preset) {
  // Sign-in-only is checked first, so a preset with both flags gets this note.
  if (preset.signInOnly) {
    return preset.provider +
           " accounts sign in with Microsoft and refuse passwords: press Connect Outlook in the "
           "sidebar, or run velmora-cli outlook connect in a terminal.";
  }
  if (preset.googleSignIn) {
    return "Servers filled in for " + preset.provider +
           ". Use an app password here, or Connect Gmail to sign in with Google instead.";
  }
  // A provider with neither flag needs no note.
  return std::nullopt;
}

}  // namespace velmora::app
