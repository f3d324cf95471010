/*
 * Formats an address for display and converts it to and from JSON, where only the address member
 * is required.
 */
#include "mail/model/email_address.hpp"

#include "base/json_members.hpp"

namespace velmora {

// A name that is present but empty still takes the second form and gives " <address>".
std::string displayForm(const EmailAddress& address) {
  if (!address.name) return address.address;
  return *address.name + " <" + address.address + ">";
}

void to_json(Json& json, const EmailAddress& address) {
  json = Json::object();
  json_members::putOptional(json, "name", address.name);
  json["address"] = address.address;
}

void from_json(const Json& json, EmailAddress& address) {
  json_members::getOptional(json, "name", address.name);
  json.at("address").get_to(address.address);
}

}  // namespace velmora
