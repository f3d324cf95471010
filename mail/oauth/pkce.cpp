/*
 * Makes the sign-in's verifier, state and S256 challenge, using OpenSSL for randomness and
 * SHA-256.
 */
#include "mail/oauth/pkce.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include "base/error.hpp"
#include "mail/message/base64.hpp"

namespace velmora {
namespace {

std::string randomBase64Url(std::size_t bytes) {
  std::string buffer(bytes, '\0');
  // RAND_bytes returns 1 only on success; any other result ends the sign-in with an Error.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(bytes)) != 1) {
    throw Error("The system's random generator did not answer, so the sign-in could not start.");
  }
  return base64::encodeUrl(buffer);
}

}  // namespace

PkceSecrets makePkceSecrets() {
  PkceSecrets secrets;
  secrets.verifier = randomBase64Url(32);
  secrets.state = randomBase64Url(16);
  secrets.challenge = codeChallengeFor(secrets.verifier);
  return secrets;
}

// The digest covers the verifier's base64url characters, not the random bytes behind them; its 32
// bytes encode to 43 characters.
std::string codeChallengeFor(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64::encodeUrl(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace velmora
