/*
 * Converts an IMAP account record to and from the JSON kept in the preference store, validates it,
 * and turns it into connection settings for IMAP and SMTP. Reading is lenient: the four required
 * strings must be present and non-empty, but a bad port or TLS mode keeps the record's default.
 * Checking is strict and throws an Error with one sentence that names the problem. Loading and
 * forgetting swallow store errors, so a broken store reads as no account.
 */
#include "app/imap_account_record.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/mail_server_presets.hpp"
#include "base/error.hpp"
#include "base/text.hpp"

namespace velmora::app {
namespace {

// Returns a pointer into the JSON, which is valid only while that JSON lives. It is null when the
// member is absent or not a string.
const std::string* text(const Json& json, const char* name) {
  const auto found = json.find(name);
  if (found == json.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

bool isTlsMode(const std::string& mode) {
  return mode == "implicit" || mode == "startTls";
}

bool isPort(int port) {
  return port >= 1 && port <= 65535;
}

void readPort(const Json& json, const char* name, int& port) {
  const auto found = json.find(name);
  // A port outside 1 to 65535, such as 0, leaves the default already in port untouched.
  if (found != json.end() && found->is_number_integer() && isPort(found->get<int>())) {
    port = found->get<int>();
  }
}

void readTls(const Json& json, const char* name, std::string& mode) {
  if (const std::string* stored = text(json, name); stored && isTlsMode(*stored)) mode = *stored;
}

bool hasControlOrSpace(const std::string& value) {
  // Bytes at or below space, and DEL, count here, so "a b@c" fails as an address.
  return std::any_of(value.begin(), value.end(),
                     [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

// Letters, digits, dots and hyphens, or an IP address (colons and brackets for IPv6).
bool isHostName(const std::string& host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
    // Only the characters are checked, not how they are arranged, so "[::1]" and "a..b" both pass.
    return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
  });
}

bool isAddress(const std::string& address) {
  // The last @ splits the address, so "x@y@z" passes with "x@y" before it, while "@z" and "x@"
  // fail.
  const std::size_t at = address.rfind('@');
  return at != std::string::npos && at > 0 && at + 1 < address.size() &&
         !hasControlOrSpace(address);
}

void checkServer(const char* which, const std::string& host, int port, const std::string& tls) {
  if (host.empty()) throw Error(std::string("Enter the ") + which + " server's name.");
  if (!isHostName(host)) {
    throw Error("\"" + host + "\" is not a server name; use one like mail.example.com.");
  }
  if (!isPort(port)) {
    throw Error(std::string("The ") + which + " port must be a number from 1 to 65535.");
  }
  if (!isTlsMode(tls)) {
    throw Error(std::string("The ") + which +
                " connection must be secured with TLS, from the start or through STARTTLS.");
  }
}

}  // namespace

void to_json(Json& json, const MailServers& servers) {
  json = {{"imapHost", servers.imapHost}, {"imapPort", servers.imapPort},
          {"imapTls", servers.imapTls},   {"smtpHost", servers.smtpHost},
          {"smtpPort", servers.smtpPort}, {"smtpTls", servers.smtpTls}};
}

void to_json(Json& json, const ImapAccountRecord& record) {
  json = record.servers;
  json["address"] = record.address;
  json["user"] = record.user;
  if (record.trustedCertificateFile)
    json["trustedCertificateFile"] = *record.trustedCertificateFile;
}

std::optional<ImapAccountRecord> imapAccountRecordFromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  ImapAccountRecord record;
  MailServers& servers = record.servers;
  // The pointers let one loop read the four required members. The first one that is missing or
  // empty rejects the whole record.
  for (auto [name, value] :
       {std::pair{"address", &record.address}, std::pair{"imapHost", &servers.imapHost},
        std::pair{"smtpHost", &servers.smtpHost}, std::pair{"user", &record.user}}) {
    const std::string* stored = text(json, name);
    if (!stored || stored->empty()) return std::nullopt;
    *value = *stored;
  }
  readPort(json, "imapPort", servers.imapPort);
  readPort(json, "smtpPort", servers.smtpPort);
  readTls(json, "imapTls", servers.imapTls);
  readTls(json, "smtpTls", servers.smtpTls);
  if (const std::string* file = text(json, "trustedCertificateFile"); file && !file->empty()) {
    record.trustedCertificateFile = *file;
  }
  return record;
}

void checkImapAccountRecord(const ImapAccountRecord& record) {
  if (!isAddress(record.address)) {
    throw Error("Enter the account's email address, like name@example.com.");
  }
  // A password would only be refused there.
  if (const auto preset = presetForAddress(record.address); preset && preset->signInOnly) {
    throw Error(*presetNote(*preset));
  }
  const MailServers& servers = record.servers;
  checkServer("IMAP", servers.imapHost, servers.imapPort, servers.imapTls);
  checkServer("SMTP", servers.smtpHost, servers.smtpPort, servers.smtpTls);
  // Unlike the address, the user name may contain spaces; only other control bytes and DEL are
  // refused.
  if (record.user.empty() || std::any_of(record.user.begin(), record.user.end(),
                                         [](unsigned char c) { return c < ' ' || c == 0x7f; })) {
    throw Error("Enter the user name for the mail servers (often the email address).");
  }
}

std::optional<ImapAccountRecord> loadImapAccountRecord(const PreferenceStore& store) {
  try {
    const std::optional<std::string> stored = store.get(kImapAccountKey);
    if (!stored) return std::nullopt;
    // With exceptions off, text that does not parse yields a discarded value, which is not an
    // object and so reads as nothing.
    return imapAccountRecordFromJson(Json::parse(*stored, nullptr, false));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void saveImapAccountRecord(PreferenceStore& store, const ImapAccountRecord& record) {
  // The to_json overloads above write the fields, and an absent certificate file writes no member.
  store.set(kImapAccountKey, Json(record).dump());
}

void forgetImapAccountRecord(PreferenceStore& store) {
  try {
    store.remove(kImapAccountKey);
  } catch (const std::exception&) {
    // Forgetting is best effort; the shell forgets the account either way.
  }
}

ImapAccount imapAccountFor(const ImapAccountRecord& record, const std::string& password) {
  const MailServers& servers = record.servers;
  ImapAccount account;
  account.address = record.address;
  // For both servers, any TLS value other than "startTls" maps to implicit TLS, and the same user
  // and password are used.
  account.imap = {.host = servers.imapHost,
                  .port = servers.imapPort,
                  .user = record.user,
                  .password = password,
                  .tls = servers.imapTls == "startTls" ? ImapTls::startTls : ImapTls::implicit,
                  .trustedCertificateFile = record.trustedCertificateFile};
  account.smtp = {.host = servers.smtpHost,
                  .port = servers.smtpPort,
                  .user = record.user,
                  .password = password,
                  .tls = servers.smtpTls == "startTls" ? SmtpTls::startTls : SmtpTls::implicit,
                  .trustedCertificateFile = record.trustedCertificateFile};
  return account;
}

}  // namespace velmora::app
