#include "app/app_commands.hpp"
#include "app/command_args.hpp"
#include "app/events.hpp"

namespace velmora::app {
namespace {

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

CommandResult getSettings(AppShell& shell, const Json&) {
  const AppState state = shell.appState();
  return {true,
          {{"settings", state.settings},
           {"defaults", ai::AiSettings{}},
           {"apiKeySaved", state.apiKeySaved},
           {"accessCodeSaved", state.accessCodeSaved},
           {"secretStoreAvailable", state.secretStoreAvailable}},
          ""};
}

// The record is read as a stored one is: members that are missing or not valid take their
// defaults, so what is saved can always be loaded again.
CommandResult saveSettings(AppShell& shell, const Json& arguments) {
  const ai::AiSettings settings = ai::aiSettingsFromJson(args::object(arguments, "settings"));
  shell.saveSettings(settings, args::optionalString(arguments, "openaiApiKey"),
                     args::optionalString(arguments, "accessCode"));
  return {true, {{"settings", settings}}, ""};
}

CommandResult removeCredential(AppShell& shell, const Json& arguments) {
  const std::string credential = args::string(arguments, "credential");
  if (credential == "apiKey") {
    shell.forgetCredential(kApiKeySlot);
  } else if (credential == "accessCode") {
    shell.forgetCredential(kAccessCodeSlot);
  } else {
    throw args::ArgumentError("credential must be \"apiKey\" or \"accessCode\"");
  }
  return {};
}

CommandHandler onShell(AppShell& shell, CommandResult (*handler)(AppShell&, const Json&)) {
  return [&shell, handler](const Json& arguments) { return handler(shell, arguments); };
}

}  // namespace

std::vector<Command> shellCommands(AppShell& shell) {
  return {
      {"get_state", {}, onShell(shell, getState)},
      {"start_over", {}, onShell(shell, startOver)},
      {"set_theme", {}, onShell(shell, setTheme)},
      {"set_sidebar", {}, onShell(shell, setSidebar)},
      {"get_settings", {}, onShell(shell, getSettings)},
      {"save_settings", {}, onShell(shell, saveSettings)},
      {"remove_credential", {}, onShell(shell, removeCredential)},
  };
}

CommandTable appCommands(AppShell& shell) {
  std::vector<Command> commands = controllerCommands(shell);
  for (Command& command : shellCommands(shell)) commands.push_back(std::move(command));
  return CommandTable(std::move(commands));
}

}  // namespace velmora::app
