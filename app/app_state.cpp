/*
 * Serializes the app state into the JSON object the page renders. Mailbox fields and credential
 * flags are grouped into nested objects, and each absent optional value is written as JSON null.
 */
#include "app/app_state.hpp"

namespace velmora::app {

void to_json(Json& json, const AppState& state) {
  // Gmail's flags go out under the plain keys connecting and signInAvailable, while Outlook's
  // carry an outlook prefix; settings use AiSettings' own JSON conversion.
  json = {{"theme", state.theme ? Json(*state.theme) : Json()},
          {"sidebar", state.sidebar ? Json(*state.sidebar) : Json()},
          {"restartCount", state.restartCount},
          {"mailbox",
           {{"kind", state.mailboxKind},
            {"account", state.mailboxAccount ? Json(*state.mailboxAccount) : Json()},
            {"connecting", state.gmailConnecting},
            {"signInAvailable", state.gmailSignInAvailable},
            {"outlookConnecting", state.outlookConnecting},
            {"outlookSignInAvailable", state.outlookSignInAvailable},
            {"problem", state.mailboxProblem ? Json(*state.mailboxProblem) : Json()}}},
          {"settings", state.settings},
          {"credentials",
           {{"apiKeySaved", state.apiKeySaved},
            {"accessCodeSaved", state.accessCodeSaved},
            {"secretStoreAvailable", state.secretStoreAvailable}}},
          {"dataDestination", state.dataDestination}};
}

}  // namespace velmora::app
