/*
 * Reads the signed-in address out of a JWT's payload. It takes the part between the first two
 * dots, base64url-decodes it and parses it as JSON. It then returns the first of email and
 * preferred_username that looks like an address.
 */
#include "mail/outlook/id_token.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "mail/message/base64.hpp"
#include "mail/oauth/json_text.hpp"

namespace velmora {
namespace {

// Something before and after one "@", with no space or control character: an address, not a
// name or a phone number.
bool isAddress(const std::string& text) {
  const std::size_t at = text.find('@');
  // "a@b" passes; "@b", "a@", "a@b@c" and "a b@c" fail.
  return at != std::string::npos && at > 0 && at + 1 < text.size() &&
         text.find('@', at + 1) == std::string::npos &&
         std::none_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; });
}

}  // namespace

std::optional<std::string> idTokenAddress(const std::string& idToken) {
  const std::size_t first = idToken.find('.');
  const std::size_t second = first == std::string::npos ? first : idToken.find('.', first + 1);
  if (second == std::string::npos) return std::nullopt;
  const std::optional<std::string> payload =
      base64::decodeUrl(std::string_view(idToken).substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  const Json claims = Json::parse(*payload, nullptr, false);
  for (const char* claim : {"email", "preferred_username"}) {
    const std::optional<std::string> value = textMember(claims, claim);
    if (value && isAddress(*value)) return value;
  }
  return std::nullopt;
}

}  // namespace velmora
