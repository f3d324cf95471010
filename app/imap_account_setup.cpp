/*
 * Connects an IMAP account only after a live log-in: the record is checked, the trimmed password
 * is tried, and only then are the password and the record stored.
 */
#include "app/imap_account_setup.hpp"

#include "base/error.hpp"
#include "base/text.hpp"
#include "mail/imap/imap_connection.hpp"

namespace velmora::app {

void storeVerifiedImapAccount(SecretAccess& secrets, PreferenceStore& preferences,
                              const ImapAccountRecord& record, const std::string& password) {
  checkImapAccountRecord(record);
  const std::string typed(text::trim(password));
  if (typed.empty()) {
    throw Error("Enter the password (an app password, where the provider has them).");
  }
  // Building the connection is the log-in; a refusal throws here, before anything is stored.
  const ImapConnection verified(imapAccountFor(record, typed).imap);
  saveCredential(secrets, kImapPasswordSlot, typed);
  try {
    saveImapAccountRecord(preferences, record);
  } catch (...) {
    // A record that cannot be saved takes the just-stored password with it, so neither piece is
    // left behind.
    forgetCredential(secrets, kImapPasswordSlot);
    throw;
  }
}

void forgetImapAccount(SecretAccess* secrets, PreferenceStore& preferences) {
  forgetImapAccountRecord(preferences);
  if (secrets) forgetCredential(*secrets, kImapPasswordSlot);
}

}  // namespace velmora::app
