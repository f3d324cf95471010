#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"

namespace velmora {

// One mailbox address as the header gave it: not lower-cased, not validated.
struct EmailAddress {
  std::optional<std::string> name;  // absent when the header had no display name
  std::string address;

  bool operator==(const EmailAddress&) const = default;
};

// "Name <address>" when there is a name, otherwise the bare address: how senders and
// recipients are shown and quoted everywhere.
std::string displayForm(const EmailAddress& address);

void to_json(Json& json, const EmailAddress& address);
void from_json(const Json& json, EmailAddress& address);

}  // namespace velmora
