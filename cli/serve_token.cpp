/*
 * Makes each run's access token from OpenSSL's random generator, and compares a presented token
 * with CRYPTO_memcmp over the full length.
 */
#include "cli/serve_token.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "base/error.hpp"

namespace velmora::cli {

std::string newServeToken() {
  std::array<unsigned char, 32> bytes{};
  // When the generator fails this throws, so no token is made from the zeroed array.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw Error("The system's random generator failed, so no access token could be made.");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    // High nibble, then low: the byte 0xa5 becomes "a5", so 32 bytes give 64 digits.
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0x0f]);
  }
  return token;
}

bool tokensMatch(std::string_view given, std::string_view expected) {
  // The length is no secret: every token has 64 digits.
  return given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace velmora::cli
