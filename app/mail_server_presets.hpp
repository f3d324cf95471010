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
};

// The provider's servers for the address's domain (letter case ignored), or nothing when the
// table does not know the domain.
std::optional<MailServerPreset> presetForAddress(const std::string& address);

}  // namespace velmora::app
