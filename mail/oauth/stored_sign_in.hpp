#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace velmora {

// A sign-in kept in the secret store as JSON text, one per service (Google, Microsoft).
struct StoredSignIn {
  std::string refreshToken;
  std::string emailAddress;
  std::string scope;
  // The service refused the sign-in (revoked or expired): kept, but only a new sign-in helps.
  bool needsSignIn = false;

  bool operator==(const StoredSignIn&) const = default;
};

// needsSignIn is written only when true.
void to_json(Json& json, const StoredSignIn& signIn);
// A stored value counts only as JSON with texts for refreshToken and emailAddress.
std::optional<StoredSignIn> parseStoredSignIn(std::string_view text);

// What the person reads when a service refuses the sign-in: the company that refused it, the
// account, the mailbox to sign in to and how ("run velmora-cli gmail connect").
std::string refusedSignInSentence(const std::string& company, const std::string& account,
                                  const std::string& mailbox, const std::string& howToConnect);

}  // namespace velmora
