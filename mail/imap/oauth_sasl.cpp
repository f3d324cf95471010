/*
 * Builds the client's first SASL message for a token log-in in both supported forms, and the reply
 * a client gives when the server reports a refused token. OAUTHBEARER names the user in an escaped
 * GS2 header.
 */
#include "mail/imap/oauth_sasl.hpp"

#include <fmt/format.h>

namespace velmora {
namespace {

// A name inside the GS2 header, where "," and "=" are escaped (RFC 5801, section 4).
std::string gs2Name(const std::string& name) {
  std::string escaped;
  for (const char c : name) {
    // For example, "a,b=c" becomes "a=2Cb=3Dc".
    if (c == ',') {
      escaped += "=2C";
    } else if (c == '=') {
      escaped += "=3D";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

const char* mechanismName(OAuthMechanism mechanism) {
  return mechanism == OAuthMechanism::oauthBearer ? "OAUTHBEARER" : "XOAUTH2";
}

std::string oauthFirstMessage(OAuthMechanism mechanism, const std::string& user,
                              const std::string& token, const std::string& host, int port) {
  if (mechanism == OAuthMechanism::xoauth2) {
    return fmt::format(
        "user={}\x01"
        "auth=Bearer {}\x01\x01",
        user, token);
  }
  // The leading "n" means no channel binding. "a=" carries the escaped user, and an empty field
  // follows before the first ^A.
  return fmt::format(
      "n,a={},\x01host={}\x01port={}\x01"
      "auth=Bearer {}\x01\x01",
      gs2Name(user), host, port, token);
}

std::string oauthErrorAcknowledgement(OAuthMechanism mechanism) {
  return mechanism == OAuthMechanism::oauthBearer ? "\x01" : "";
}

}  // namespace velmora
