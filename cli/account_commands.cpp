/*
 * Implements the gmail and activity subcommands of velmora-cli. runGmail builds connection
 * options: Google service settings, a curl HTTP client, a terminal sign-in that prints the address
 * and tries to open a browser, and secrets kept through libsecret. It then reads any stored Google
 * sign-in and reports status, disconnects or connects. runActivity loads the activity log from the
 * preference file and either prints one block per entry or writes a CSV export through
 * writePrivateFile. Both return 0 on success, 1 on a failed action and 2 on bad arguments, after
 * printing usage.
 */
#include "cli/account_commands.hpp"

#include <fmt/format.h>

#include <ostream>

#include "app/gmail_connection.hpp"
#include "app/outlook_connection.hpp"
#include "base/file_preference_store.hpp"
#include "base/private_files.hpp"
#include "core/execution/activity_log.hpp"
#include "host/app_secret_access.hpp"
#include "host/libsecret_secret_store.hpp"
#include "host/loopback_sign_in_platform.hpp"
#include "host/open_external.hpp"
#include "net/curl_http_client.hpp"

namespace velmora::cli {
namespace {

// The fields are filled in declaration order, and the trailing {} leaves the last option
// value-initialized.
app::GmailConnectionOptions connectionOptions(std::ostream& out) {
  return {loadGoogleServices(defaultGoogleServicesFile(), processEnvironment),
          std::make_shared<net::CurlHttpClient>(),
          terminalSignInPlatform(out),
          std::make_shared<host::AppSecretAccess>(std::make_shared<host::LibsecretSecretStore>()),
          {}};
}

// Builds a first line with the time, action label, done and failed counts and mailbox, plus the
// optional note; each email subject then follows indented on its own line.
std::string entryLine(const ActivityEntry& entry) {
  std::string line = fmt::format("{}  {}  {} done, {} failed  {}", entry.occurredAt,
                                 activityActionLabel(entry.action), entry.succeededCount,
                                 entry.failedCount, entry.mailbox);
  if (entry.note) line += "  " + *entry.note;
  for (const std::string& subject : entry.emailSubjects) line += "\n    " + subject;
  return line;
}

}  // namespace

std::shared_ptr<app::SignInPlatform> terminalSignInPlatform(std::ostream& out) {
  // The lambda captures out by reference, so the returned platform must not outlive the stream
  // passed in.
  const auto openBrowser = [&out](const std::string& address) {
    out << "Finish signing in in your browser, then come back here.\n"
        << "If no browser opened, open this address:\n"
        << address << "\n"
        << std::flush;
    try {
      host::openExternal(address);
    } catch (const std::exception&) {
      // The address is printed; the person can open it by hand.
    }
  };
  return std::make_shared<host::LoopbackSignInPlatform>(
      std::make_shared<host::PendingOAuthListener>(), openBrowser);
}

std::string gmailUsage() {
  return "usage: velmora-cli gmail connect|disconnect|status\n"
         "  connect     sign in to Google in your browser; Velmora then uses that mailbox\n"
         "  disconnect  revoke and forget the sign-in; the demo mailbox is used again\n"
         "  status      which mailbox Velmora uses\n";
}

std::string activityUsage() {
  return "usage: velmora-cli activity [--csv FILE]\n"
         "Prints the changes Velmora made to the connected mailbox, oldest first.\n"
         "  --csv FILE  write them as CSV for a spreadsheet instead\n";
}

int runGmail(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Exactly one action word is accepted; none, or more than one, is a usage error with exit code
  // 2.
  if (args.size() != 1) {
    err << gmailUsage();
    return 2;
  }
  const std::string& action = args.front();
  if (action == "--help" || action == "-h") {
    out << gmailUsage();
    return 0;
  }
  // Help is handled before this, so it loads nothing; every other action reads the same options
  // and stored sign-in.
  const app::GmailConnectionOptions options = connectionOptions(out);
  const std::optional<GoogleSignIn> stored = app::loadGoogleSignIn(*options.secrets);
  // Connecting is refused while an Outlook sign-in is stored, while status and disconnect still
  // run.
  if (action == "connect" && app::loadOutlookSignIn(*options.secrets)) {
    err << "Outlook is connected; disconnect it first (velmora-cli outlook disconnect).\n";
    return 1;
  }
  if (action == "status") {
    // A stored sign-in flagged needsSignIn is reported as refused rather than connected; the note
    // about a missing client id appears only when nothing is stored.
    if (stored && stored->needsSignIn) {
      out << refusedSignInSentence(stored->emailAddress, "run velmora-cli gmail connect") << "\n";
    } else if (stored) {
      out << "Connected to Gmail as " << stored->emailAddress << ".\n";
    } else {
      out << "No Gmail account is connected; Velmora uses the demo mailbox.\n";
      if (options.services.clientId.empty()) {
        out << "Gmail sign-in is not set up on this computer yet.\n";
      }
    }
    return 0;
  }
  if (action == "disconnect") {
    if (!stored) {
      out << "No Gmail account is connected.\n";
      return 0;
    }
    // The Disconnected sentence is printed whatever disconnectGmail returns; a returned failure
    // message then goes to err and the exit code is 1.
    const std::optional<std::string> failure = app::disconnectGmail(options, *stored);
    out << "Disconnected " << stored->emailAddress << "; Velmora uses the demo mailbox again.\n";
    if (!failure) return 0;
    err << *failure << "\n";
    return 1;
  }
  if (action == "connect") {
    // Any exception from the sign-in flow is reduced to its message on err and exit code 1.
    try {
      const GoogleSignIn signIn = app::connectGmail(options);
      out << "Connected to Gmail as " << signIn.emailAddress << ".\n";
      return 0;
    } catch (const std::exception& error) {
      err << error.what() << "\n";
      return 1;
    }
  }
  // An unknown action word falls through to usage and exit code 2.
  err << gmailUsage();
  return 2;
}

int runActivity(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << activityUsage();
    return 0;
  }
  // Only no arguments, or exactly --csv FILE, are accepted; for example, --csv alone or an extra
  // word after FILE prints usage and returns 2.
  if (!args.empty() && !(args.size() == 2 && args[0] == "--csv")) {
    err << activityUsage();
    return 2;
  }
  FilePreferenceStore preferences(defaultPreferenceFile());
  const std::vector<ActivityEntry> entries = ActivityLog(preferences).load();
  // With no arguments the log is printed, and an empty log gets one sentence instead of silence.
  if (args.empty()) {
    if (entries.empty()) out << "The activity log is empty.\n";
    for (const ActivityEntry& entry : entries) out << entryLine(entry) << "\n";
    return 0;
  }
  // The export holds e-mail subjects: for the person alone, even over an older file of theirs.
  if (!writePrivateFile(args[1], activityCsv(entries))) {
    err << "Could not write " << args[1] << ".\n";
    return 1;
  }
  // The count decides the noun: 1 entry, but 0 or 2 entries.
  out << "Wrote " << entries.size() << (entries.size() == 1 ? " entry" : " entries") << " to "
      << args[1] << ".\n";
  return 0;
}

}  // namespace velmora::cli
