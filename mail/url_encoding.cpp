/*
 * Percent-encodes text and joins name=value pairs for query strings and form bodies.
 */
#include "mail/url_encoding.hpp"

#include <cctype>

namespace velmora {

std::string percentEncode(std::string_view text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      // The high nibble comes first, then the low one: a space, byte 0x20, becomes "%20".
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

std::string encodeParameters(const UrlParameters& parameters) {
  std::string out;
  for (const auto& [name, value] : parameters) {
    // No "&" goes before the first pair, and an empty list gives an empty string.
    if (!out.empty()) out += '&';
    out += percentEncode(name) + "=" + percentEncode(value);
  }
  return out;
}

}  // namespace velmora
