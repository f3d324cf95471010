/*
 * Logs in with an access token in at most two attempts, the current token and then one renewed in
 * its place, and words the two failures that are not a refused token, naming the server's host.
 */
#include "mail/imap/access_token_login.hpp"

#include <fmt/format.h>

#include "base/error.hpp"

namespace velmora {

void logInWithAccessToken(AccessTokenSource& tokens, const std::string& account,
                          const std::function<TokenLogIn(const std::string& token)>& attempt) {
  const std::string token = tokens.accessToken();
  if (attempt(token) == TokenLogIn::accepted) return;
  // The refused token goes back to the source so it can renew that one; a second refusal ends the
  // tries.
  if (attempt(tokens.renewedToken(token)) == TokenLogIn::accepted) return;
  throw Error(tokens.signInAgainSentence(account));
}

std::string tokenCheckUnavailableSentence(const std::string& host) {
  return fmt::format(
      "The mail server {} could not check the sign-in just now; try again in a moment.", host);
}

std::string tokenLogInNotOfferedSentence(const std::string& host) {
  return fmt::format(
      "The mail server {} does not offer a log-in with a sign-in token (OAUTHBEARER or XOAUTH2), "
      "so Velmora could not log in.",
      host);
}

}  // namespace velmora
