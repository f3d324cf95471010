#pragma once

#include <optional>
#include <string>

#include "app/imap_account_record.hpp"

namespace velmora::app {

// The servers of a well-known mail provider, as its own set-up pages give them. The user name is
// the full address at every provider in the table.
struct MailServerPreset {
  std::string provider;  // its name as people know it
  MailServers servers;
  // The provider refuses passwords (app passwords too) on these servers: only its own sign-in
  // works, which Velmora offers as "Connect Outlook".
  bool signInOnly = false;
  // Google's own sign-in works too, besides app passwords ("Connect Gmail").
  bool googleSignIn = false;
};

// The provider's servers for the address's domain (letter case ignored), or nothing when the
// table does not know the domain. Microsoft 365's own domains end in ".onmicrosoft.com".
std::optional<MailServerPreset> presetForAddress(const std::string& address);

// What the person should know when typing such an address into "Connect another account": for a
// sign-in-only provider, to connect with its sign-in instead; for Gmail, that both ways work.
std::optional<std::string> presetNote(const MailServerPreset& preset);

}  // namespace velmora::app
