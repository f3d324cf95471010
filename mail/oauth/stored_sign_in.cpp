/*
 * Turns a StoredSignIn to and from the JSON text kept in the secret store, and words the sentence
 * shown when a service refuses a stored sign-in.
 */
#include "mail/oauth/stored_sign_in.hpp"

#include <fmt/format.h>

#include "mail/oauth/json_text.hpp"

namespace velmora {

void to_json(Json& json, const StoredSignIn& signIn) {
  json = {{"refreshToken", signIn.refreshToken},
          {"emailAddress", signIn.emailAddress},
          {"scope", signIn.scope}};
  if (signIn.needsSignIn) json["needsSignIn"] = true;
}

std::optional<StoredSignIn> parseStoredSignIn(std::string_view text) {
  const Json json = Json::parse(text, nullptr, false);
  const auto refreshToken = textMember(json, "refreshToken");
  const auto emailAddress = textMember(json, "emailAddress");
  if (!refreshToken || !emailAddress) return std::nullopt;
  // Only a JSON true counts: a missing key, false, 1 or the text "true" all read as false.
  const bool needsSignIn = json.value("needsSignIn", Json()) == Json(true);
  return StoredSignIn{*refreshToken, *emailAddress, textMember(json, "scope").value_or(""),
                      needsSignIn};
}

std::string refusedSignInSentence(const std::string& company, const std::string& account,
                                  const std::string& mailbox, const std::string& howToConnect) {
  // An empty account is named by its mailbox, so company "Microsoft", account "" and mailbox
  // "Outlook" give "Microsoft no longer accepts Velmora's sign-in to your Outlook account: ...".
  return fmt::format(
      "{} no longer accepts Velmora's sign-in to {}: it expired or was revoked. Sign in to {} "
      "again: {}.",
      company, account.empty() ? "your " + mailbox + " account" : account, mailbox, howToConnect);
}

}  // namespace velmora
