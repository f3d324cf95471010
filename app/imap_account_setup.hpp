#pragma once

#include <string>

#include "app/imap_account_record.hpp"
#include "app/secret_access.hpp"
#include "base/preference_store.hpp"

namespace velmora::app {

// Connecting an IMAP account, the same from the page and the terminal: the record is checked,
// the log-in tried (the server's certificate and the password), and only then the password
// stored in the secret store and the record in the preferences. Throws velmora::Error with the
// sentence for the person; nothing is stored then. The password is trimmed.
void storeVerifiedImapAccount(SecretAccess& secrets, PreferenceStore& preferences,
                              const ImapAccountRecord& record, const std::string& password);
// Forgets the record and the password; never fails.
void forgetImapAccount(SecretAccess* secrets, PreferenceStore& preferences);

}  // namespace velmora::app
