#include "app/app_commands.hpp"

namespace velmora::app {
namespace {

Json statusJson(const GmailStatus& status) {
  return {{"account", status.account ? Json(*status.account) : Json()},
          {"connecting", status.connecting},
          {"signInAvailable", status.signInAvailable}};
}

CommandResult gmailStatus(AppShell& shell, const Json&) {
  return {true, statusJson(shell.gmailStatus()), ""};
}

// Blocks until the person has finished in the browser (at most five minutes).
CommandResult gmailConnect(AppShell& shell, const Json&) {
  shell.connectGmail();
  return {true, statusJson(shell.gmailStatus()), ""};
}

CommandResult gmailDisconnect(AppShell& shell, const Json&) {
  shell.disconnectGmail();
  return {true, statusJson(shell.gmailStatus()), ""};
}

// Each entry with the label its action is shown with.
CommandResult activityEntries(AppShell& shell, const Json&) {
  Json entries = Json::array();
  for (const ActivityEntry& entry : shell.activityLog().load()) {
    Json shown = entry;
    shown["label"] = activityActionLabel(entry.action);
    entries.push_back(std::move(shown));
  }
  return {true, {{"entries", entries}}, ""};
}

CommandResult activityExport(AppShell& shell, const Json&) {
  return {true, {{"csv", activityCsv(shell.activityLog().load())}}, ""};
}

CommandResult activityClear(AppShell& shell, const Json&) {
  shell.activityLog().clear();
  return {};
}

}  // namespace

std::vector<Command> mailboxCommands(AppShell& shell) {
  const auto on = [&shell](CommandResult (*handler)(AppShell&, const Json&)) -> CommandHandler {
    return [&shell, handler](const Json& arguments) { return handler(shell, arguments); };
  };
  return {
      {"gmail_status", {}, on(gmailStatus)},         {"gmail_connect", {}, on(gmailConnect)},
      {"gmail_disconnect", {}, on(gmailDisconnect)}, {"activity_log", {}, on(activityEntries)},
      {"activity_csv", {}, on(activityExport)},      {"clear_activity_log", {}, on(activityClear)},
  };
}

}  // namespace velmora::app
