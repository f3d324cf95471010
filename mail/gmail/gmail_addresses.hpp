#pragma once

#include <string_view>
#include <vector>

#include "mail/model/email_address.hpp"

namespace velmora {

// One header address: "Name <address>" (the name may be quoted) or a bare address.
EmailAddress parseHeaderAddress(std::string_view text);
// A header's address list, split at commas outside double quotes and angle brackets; entries
// without an address are dropped.
std::vector<EmailAddress> parseHeaderAddressList(std::string_view text);

}  // namespace velmora
