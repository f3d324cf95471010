/*
 * Builds URL-safe text byte by byte; encodeParameters uses percentEncode's default kept set for
 * both names and values, so a space becomes %20, never +.
 */
#include "net/url_encoding.hpp"

#include <cctype>

namespace velmora {

std::string percentEncode(std::string_view text, std::string_view kept) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // In the C locale only ASCII letters and digits pass here; UTF-8 bytes such as 0xC3 become
    // %C3.
    if (std::isalnum(byte) || kept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      // High nibble first, then low: a space (0x20) becomes %20.
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

std::string encodeParameters(const UrlParameters& parameters) {
  std::string out;
  for (const auto& [name, value] : parameters) {
    // Pairs are written in order as given, duplicate names included.
    if (!out.empty()) out += '&';
    out += percentEncode(name) + "=" + percentEncode(value);
  }
  return out;
}

}  // namespace velmora
