#pragma once

#include <optional>
#include <string>

#include "app/secret_access.hpp"
#include "base/json.hpp"
#include "base/preference_store.hpp"
#include "mail/imap/imap_account.hpp"

namespace velmora::app {

// Where an account's mail is read (IMAP) and submitted (SMTP). TLS is always on: "implicit" (TLS
// from the first byte) or "startTls".
struct MailServers {
  std::string imapHost;
  int imapPort = 993;
  std::string imapTls = "implicit";
  std::string smtpHost;
  int smtpPort = 465;
  std::string smtpTls = "implicit";

  bool operator==(const MailServers&) const = default;
};

void to_json(Json& json, const MailServers& servers);

// A connected IMAP account as the preference store keeps it: everything but the password, which
// lives only in the secret store under `kImapPasswordSlot`. Stored flat: the servers' members
// beside the others.
struct ImapAccountRecord {
  std::string address;
  MailServers servers;
  std::string user;
  // A PEM certificate trusted instead of the system's authorities (a self-signed server).
  std::optional<std::string> trustedCertificateFile;

  bool operator==(const ImapAccountRecord&) const = default;
};

inline constexpr const char* kImapAccountKey = "tessaly.imap.v1";
inline constexpr CredentialSlot kImapPasswordSlot{"imap.password", "password"};

void to_json(Json& json, const ImapAccountRecord& record);
// Lenient, as stored records are read: a member that is missing or not valid takes its default
// (a port outside 1-65535, a TLS mode other than the two). Nothing when the address, a host or
// the user name is missing.
std::optional<ImapAccountRecord> imapAccountRecordFromJson(const Json& json);

// Throws velmora::Error with the sentence for the person when a field is missing or not valid, or
// when the address's provider refuses passwords (Outlook.com, Microsoft 365).
void checkImapAccountRecord(const ImapAccountRecord& record);

// The stored record, or nothing (also when it cannot be read).
std::optional<ImapAccountRecord> loadImapAccountRecord(const PreferenceStore& store);
// Passes on the store's velmora::Error.
void saveImapAccountRecord(PreferenceStore& store, const ImapAccountRecord& record);
// A failure is ignored.
void forgetImapAccountRecord(PreferenceStore& store);

// What the mailbox needs to reach the account: the record with its password for both servers.
ImapAccount imapAccountFor(const ImapAccountRecord& record, const std::string& password);

}  // namespace velmora::app
