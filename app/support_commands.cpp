/*
 * Provides the three problem-report commands. One returns the support address and a redacted
 * troubleshooting log for the dialog. One composes the report into a subject, body, mail link and
 * plain text. One sends it from the connected account. Compose and send build the report the same
 * way, from the message and optional log sent back plus the version, platform and current AI
 * choice.
 */
#include "app/app_commands.hpp"
#include "app/command_args.hpp"
#include "app/problem_report.hpp"
#include "app/report_settings.hpp"
#include "base/error.hpp"

namespace velmora::app {
namespace {

// The log a report may carry is the one the dialog showed; it comes back with the message.
ProblemReport reportFrom(AppShell& shell, const Json& arguments) {
  // The settings are read from the shell at each call, so a report reflects the AI choice saved at
  // that moment.
  return composeReport(args::string(arguments, "message"), args::optionalString(arguments, "log"),
                       kAppVersion, platformName(), aiChoiceText(shell.appState().settings));
}

CommandResult reportContext(AppShell& shell, const Json&) {
  return {true,
          {{"supportAddress", kSupportAddress},
           {"log", redactLog(shell.controller()->exportTroubleshootingLog())}},
          ""};
}

CommandResult composeProblemReport(AppShell& shell, const Json& arguments) {
  const ProblemReport report = reportFrom(shell, arguments);
  // logLeftOut reports whether the mail link was built without the log; the plain text form is
  // produced separately by reportText.
  const MailLink link = mailLink(report, kSupportAddress);
  return {true,
          {{"subject", report.subject},
           {"body", report.body},
           {"mailLink", link.address},
           {"logLeftOut", link.logLeftOut},
           {"text", reportText(report, kSupportAddress)}},
          ""};
}

// "Send from my Gmail": the press is the confirmation; the activity log records the send.
CommandResult sendReport(AppShell& shell, const Json& arguments) {
  const std::optional<std::string> account = shell.gmailStatus().account;
  // Without a connected account, the command stops here with a sentence for the user before
  // anything is sent.
  if (!account) throw Error("No Gmail account is connected.");
  ActivityLog activity = shell.activityLog();
  sendProblemReport(*shell.mailbox(), activity, *account, reportFrom(shell, arguments),
                    kSupportAddress, shell.clock());
  return {};
}

}  // namespace

std::vector<Command> supportCommands(AppShell& shell) {
  return {
      {"problem_report_context", {}, [&shell](const Json& a) { return reportContext(shell, a); }},
      {"compose_problem_report",
       {},
       [&shell](const Json& a) { return composeProblemReport(shell, a); }},
      {"send_problem_report",
       {.sendsMail = true},
       [&shell](const Json& a) { return sendReport(shell, a); }},
  };
}

}  // namespace velmora::app
