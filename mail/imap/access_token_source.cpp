/*
 * Gives the default sign-in-again sentence, naming only the account, for sources that do not word
 * their own.
 */
#include "mail/imap/access_token_source.hpp"

#include <fmt/format.h>

namespace velmora {

std::string AccessTokenSource::signInAgainSentence(const std::string& account) const {
  return fmt::format(
      "The mail server no longer accepts the sign-in for {}; please sign in again to reach the "
      "mailbox.",
      account);
}

}  // namespace velmora
