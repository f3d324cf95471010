#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ai/ai_settings.hpp"
#include "base/json.hpp"
#include "core/conversation/chat_item.hpp"

namespace velmora::app {

// What the shell holds besides the conversation; the page renders it.
struct AppState {
  std::optional<std::string> theme;    // "light" or "dark"; absent: follow the system
  std::optional<std::string> sidebar;  // "open" or "closed"; absent: open
  int restartCount = 0;
  std::string mailboxKind = "demo";           // "gmail", "outlook" or "imap"
  std::optional<std::string> mailboxAccount;  // the connected address
  bool gmailConnecting = false;
  bool gmailSignInAvailable = false;
  bool outlookConnecting = false;
  bool outlookSignInAvailable = false;
  // Why the connected account does not work and what to do, when the sign-in was refused.
  std::optional<std::string> mailboxProblem;
  ai::AiSettings settings;
  bool apiKeySaved = false;
  bool accessCodeSaved = false;
  bool secretStoreAvailable = false;
  std::string dataDestination;  // where email text goes with the current client

  bool operator==(const AppState&) const = default;
};

void to_json(Json& json, const AppState& state);

// One consistent view of the shell. The generation rises with every new controller, so a
// front end can tell a new conversation from a change of the current one.
struct ShellSnapshot {
  std::uint64_t generation = 0;
  std::shared_ptr<const ControllerState> controller;
  std::shared_ptr<const AppState> app;
};

}  // namespace velmora::app
