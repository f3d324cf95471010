#include "app/app_commands.hpp"
#include "app/command_args.hpp"
#include "app/mail_server_presets.hpp"
#include "base/text.hpp"

namespace velmora::app {
namespace {

Json statusJson(const SignInStatus& status) {
  return {{"account", status.account ? Json(*status.account) : Json()},
          {"connecting", status.connecting},
          {"signInAvailable", status.signInAvailable},
          {"needsSignIn", status.needsSignIn}};
}

CommandResult gmailStatus(AppShell& shell, const Json&) {
  return {true, statusJson(shell.gmailStatus()), ""};
}

// Blocks until the person has finished in the browser (at most five minutes).
CommandResult gmailConnect(AppShell& shell, const Json&) {
  shell.connectGmail();
  return {true, statusJson(shell.gmailStatus()), ""};
}

// Forgotten here even when Google could not be told; then the answer says how to finish.
CommandResult gmailDisconnect(AppShell& shell, const Json&) {
  if (const std::optional<std::string> failure = shell.disconnectGmail()) {
    return commandFailure(*failure);
  }
  return {true, statusJson(shell.gmailStatus()), ""};
}

CommandResult outlookStatus(AppShell& shell, const Json&) {
  return {true, statusJson(shell.outlookStatus()), ""};
}

// Blocks until the person has finished in the browser (at most five minutes).
CommandResult outlookConnect(AppShell& shell, const Json&) {
  shell.connectOutlook();
  return {true, statusJson(shell.outlookStatus()), ""};
}

// Microsoft cannot be asked to revoke the sign-in: the answer carries the note that says where
// the person removes Velmora's access.
CommandResult outlookDisconnect(AppShell& shell, const Json&) {
  const std::optional<std::string> note = shell.disconnectOutlook();
  Json status = statusJson(shell.outlookStatus());
  status["note"] = note ? Json(*note) : Json();
  return {true, status, ""};
}

// The account without its password, which no answer carries.
Json imapStatusJson(AppShell& shell) {
  const std::optional<ImapAccountRecord> account = shell.imapAccount();
  return {{"account", account ? Json(*account) : Json()}};
}

CommandResult imapStatus(AppShell& shell, const Json&) {
  return {true, imapStatusJson(shell), ""};
}

ImapAccountRecord imapRecordFrom(const Json& arguments) {
  ImapAccountRecord record;
  record.address = text::trim(args::string(arguments, "address"));
  record.servers = {std::string(text::trim(args::string(arguments, "imapHost"))),
                    args::integer(arguments, "imapPort"),
                    args::string(arguments, "imapTls"),
                    std::string(text::trim(args::string(arguments, "smtpHost"))),
                    args::integer(arguments, "smtpPort"),
                    args::string(arguments, "smtpTls")};
  record.user = text::trim(args::string(arguments, "user"));
  return record;
}

// Blocks while the server is reached and the log-in tried.
CommandResult imapConnect(AppShell& shell, const Json& arguments) {
  shell.connectImap(imapRecordFrom(arguments), args::string(arguments, "password"));
  return {true, imapStatusJson(shell), ""};
}

CommandResult imapDisconnect(AppShell& shell, const Json&) {
  shell.disconnectImap();
  return {true, imapStatusJson(shell), ""};
}

// The servers to fill in, and what the person should know about the provider; a provider that
// refuses passwords fills in nothing and says how to connect instead.
CommandResult imapPresets(AppShell&, const Json& arguments) {
  const std::optional<MailServerPreset> preset =
      presetForAddress(args::string(arguments, "address"));
  const std::optional<std::string> note = preset ? presetNote(*preset) : std::nullopt;
  if (!preset || preset->signInOnly) {
    return {true, {{"preset", Json()}, {"note", note ? Json(*note) : Json()}}, ""};
  }
  Json shown = preset->servers;
  shown["provider"] = preset->provider;
  return {true, {{"preset", shown}, {"note", note ? Json(*note) : Json()}}, ""};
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
      {"gmail_status", {}, on(gmailStatus)},
      {"gmail_connect", {}, on(gmailConnect)},
      {"gmail_disconnect", {}, on(gmailDisconnect)},
      {"outlook_status", {}, on(outlookStatus)},
      {"outlook_connect", {}, on(outlookConnect)},
      {"outlook_disconnect", {}, on(outlookDisconnect)},
      {"imap_status", {}, on(imapStatus)},
      {"imap_connect", {}, on(imapConnect)},
      {"imap_disconnect", {}, on(imapDisconnect)},
      {"imap_presets", {}, on(imapPresets)},
      {"activity_log", {}, on(activityEntries)},
      {"activity_csv", {}, on(activityExport)},
      {"clear_activity_log", {}, on(activityClear)},
  };
}

}  // namespace velmora::app
