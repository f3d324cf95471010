/*
 * Builds the app's command table. Each shell command is a free function over AppShell and JSON
 * arguments, and onShell wraps it into a handler bound to one shell. appCommands appends these
 * after the controller commands and before the mailbox and support commands. The settings commands
 * that probe a provider first build a draft from the dialog's fields, falling back to credentials
 * read through the shell. They then check that draft, list models or test a connection through the
 * shell's HTTP client.
 */
#include "ai/settings_draft.hpp"
#include "app/app_commands.hpp"
#include "app/command_args.hpp"
#include "app/events.hpp"

namespace velmora::app {
namespace {

// Where saved keys are kept, as the settings dialog names it.
#if defined(_WIN32)
constexpr const char* kCredentialStoreName = "the Windows credential store";
#elif defined(__APPLE__)
constexpr const char* kCredentialStoreName = "the macOS keychain";
#else
constexpr const char* kCredentialStoreName = "the system keyring";
#endif

// The controller and app parts both come from one snapshot call rather than two separate reads.
CommandResult getState(AppShell& shell, const Json&) {
  const ShellSnapshot snapshot = shell.snapshot();
  return {true,
          {{"controller", events::controllerJson(*snapshot.controller)}, {"app", *snapshot.app}},
          ""};
}

CommandResult startOver(AppShell& shell, const Json&) {
  shell.startOver();
  return {};
}

CommandResult setTheme(AppShell& shell, const Json& arguments) {
  shell.setTheme(args::string(arguments, "theme"));
  return {};
}

CommandResult setSidebar(AppShell& shell, const Json& arguments) {
  shell.setSidebar(args::string(arguments, "sidebar"));
  return {};
}

// Besides the saved record, this returns a default-constructed AiSettings as "defaults". Each
// credential is reported only as a saved flag, never as its value.
CommandResult getSettings(AppShell& shell, const Json&) {
  const AppState state = shell.appState();
  return {true,
          {{"settings", state.settings},
           {"defaults", ai::AiSettings{}},
           {"apiKeySaved", state.apiKeySaved},
           {"accessCodeSaved", state.accessCodeSaved},
           {"secretStoreAvailable", state.secretStoreAvailable},
           {"credentialStore", kCredentialStoreName},
           {"addresses",
            {{"openaiPlatform", ai::kOpenAiPlatformUrl},
             {"defaultOllama", ai::kDefaultOllamaUrl},
             {"accessCodePrefix", ai::kAccessCodePrefix}}}},
          ""};
}

// The record is read as a stored one is: members that are missing or not valid take their
// defaults, so what is saved can always be loaded again.
CommandResult saveSettings(AppShell& shell, const Json& arguments) {
  const ai::AiSettings settings = ai::aiSettingsFromJson(args::object(arguments, "settings"));
  shell.saveSettings(settings, args::optionalString(arguments, "openaiApiKey"),
                     args::optionalString(arguments, "accessCode"));
  // The record is echoed as it was read, with missing or invalid members already replaced by their
  // defaults.
  return {true, {{"settings", settings}}, ""};
}

CommandResult removeCredential(AppShell& shell, const Json& arguments) {
  const std::string credential = args::string(arguments, "credential");
  // Only these two names are accepted; any other value throws ArgumentError before anything is
  // forgotten.
  if (credential == "apiKey") {
    shell.forgetCredential(kApiKeySlot);
  } else if (credential == "accessCode") {
    shell.forgetCredential(kAccessCodeSlot);
  } else {
    throw args::ArgumentError("credential must be \"apiKey\" or \"accessCode\"");
  }
  return {};
}

// The dialog's draft: its record, and the typed key or code (sent only while typed), falling
// back to the saved ones. Saved secrets stay here; no answer carries them.
ai::SettingsDraft draftOf(AppShell& shell, const Json& arguments) {
  ai::SettingsDraft draft;
  draft.settings = ai::aiSettingsFromJson(args::object(arguments, "settings"));
  draft.apiKey = ai::effectiveCredential(args::optionalString(arguments, "openaiApiKey"),
                                         shell.savedCredential(kApiKeySlot));
  draft.accessCode = ai::effectiveCredential(args::optionalString(arguments, "accessCode"),
                                             shell.savedCredential(kAccessCodeSlot));
  return draft;
}

CommandResult checkSettings(AppShell& shell, const Json& arguments) {
  const ai::DraftCheck check = ai::checkDraft(draftOf(shell, arguments));
  // This stays JSON null when the check gives no access-code verdict. Otherwise it holds either
  // the host the code names or the error, never both.
  Json accessCode = nullptr;
  if (check.accessCode) {
    accessCode = check.accessCode->ok() ? Json{{"host", check.accessCode->host}}
                                        : Json{{"error", check.accessCode->error}};
  }
  return {true,
          {{"accessCode", accessCode},
           {"insecureAddress", check.insecureAddress},
           {"canSave", check.canSave}},
          ""};
}

CommandResult listModels(AppShell& shell, const Json& arguments) {
  const ai::ModelList list = ai::listDraftModels(draftOf(shell, arguments), shell.http());
  // A failed listing is still a successful command: the failure travels as ok false with a detail,
  // not as a thrown error.
  if (!list.ok) return {true, {{"ok", false}, {"detail", list.detail}}, ""};
  return {true, {{"ok", true}, {"models", list.models}}, ""};
}

CommandResult testConnection(AppShell& shell, const Json& arguments) {
  const ai::ConnectionStatus status =
      ai::testDraftConnection(draftOf(shell, arguments), shell.http());
  return {true, {{"ok", status.ok}, {"detail", status.detail}}, ""};
}

CommandHandler onShell(AppShell& shell, CommandResult (*handler)(AppShell&, const Json&)) {
  // The lambda captures the shell by reference, so the shell must outlive every handler built from
  // it.
  return [&shell, handler](const Json& arguments) { return handler(shell, arguments); };
}

}  // namespace

// Every entry here uses default options ({}).
std::vector<Command> shellCommands(AppShell& shell) {
  return {
      {"get_state", {}, onShell(shell, getState)},
      {"start_over", {}, onShell(shell, startOver)},
      {"set_theme", {}, onShell(shell, setTheme)},
      {"set_sidebar", {}, onShell(shell, setSidebar)},
      {"get_settings", {}, onShell(shell, getSettings)},
      {"save_settings", {}, onShell(shell, saveSettings)},
      {"remove_credential", {}, onShell(shell, removeCredential)},
      {"check_settings", {}, onShell(shell, checkSettings)},
      {"list_models", {}, onShell(shell, listModels)},
      {"test_connection", {}, onShell(shell, testConnection)},
  };
}

CommandTable appCommands(AppShell& shell) {
  std::vector<Command> commands = controllerCommands(shell);
  // The table order is controller, shell, mailbox, then support commands. Each builder returns a
  // fresh vector, so its entries can be moved out.
  for (Command& command : shellCommands(shell)) commands.push_back(std::move(command));
  for (Command& command : mailboxCommands(shell)) commands.push_back(std::move(command));
  for (Command& command : supportCommands(shell)) commands.push_back(std::move(command));
  return CommandTable(std::move(commands));
}

}  // namespace velmora::app
