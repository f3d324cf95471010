/*
 * Base64 and base64url coding on top of OpenSSL's EVP_EncodeBlock and EVP_DecodeBlock. The url
 * forms are built on the standard one: encodeUrl strips the padding and swaps '+' and '/' for '-'
 * and '_', and decodeUrl swaps them back and restores the padding EVP_DecodeBlock requires.
 */
#include "mail/message/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace velmora::base64 {

std::string encode(std::string_view bytes) {
  // Every three input bytes become four characters, plus one byte for the NUL EVP_EncodeBlock
  // writes: 5 bytes need 4 * 2 + 1 = 9, and the string is then cut to the count written.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string encodeUrl(std::string_view bytes) {
  std::string out = encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

std::optional<std::string> decodeUrl(std::string_view text) {
  std::string standard(text);
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  while (!standard.empty() && standard.back() == '=') standard.pop_back();
  // With the padding stripped, a length that leaves one character over cannot be base64, since one
  // character carries only six bits.
  if (standard.size() % 4 == 1) return std::nullopt;
  // Pads to a multiple of four: 6 characters get 2 '=' to make 8.
  const std::size_t padding = (4 - standard.size() % 4) % 4;
  standard.append(padding, '=');
  // Four characters decode to three bytes, so the buffer is sized from the padded length.
  std::string out(standard.size() / 4 * 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(standard.data()),
                                      static_cast<int>(standard.size()));
  if (written < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

}  // namespace velmora::base64
