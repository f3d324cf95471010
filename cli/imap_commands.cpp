/*
 * Handles the `imap` subcommand of velmora-cli. runImap picks the action; connect turns the
 * arguments into an account record through parseImapConnectOptions, checks it, and refuses while a
 * Gmail or Outlook sign-in is stored. It then asks for the password and hands record and password
 * to app::storeVerifiedImapAccount, together with the keyring-backed secrets and the preference
 * file. Status and disconnect read the record back from the same preference file. Exit statuses
 * follow one pattern: 0 for success or help, 2 for usage and option errors, 1 for refusals and for
 * failures reported by the app layer.
 */
#include "cli/imap_commands.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <ostream>

#include "app/gmail_connection.hpp"
#include "app/imap_account_setup.hpp"
#include "app/mail_server_presets.hpp"
#include "app/outlook_connection.hpp"
#include "base/file_preference_store.hpp"
#include "host/app_secret_access.hpp"
#include "host/libsecret_secret_store.hpp"
#include "mail/gmail/google_services.hpp"

namespace velmora::cli {
namespace {

constexpr const char* kPasswordVariable = "VELMORA_IMAP_PASSWORD";

// Accepts only text that is entirely a base-ten int: "993" gives 993, while "", "993x" or a value
// beyond int's range give nothing, which the caller turns into an option error.
std::optional<int> portNumber(const std::string& text) {
  int port = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

// Maps the command-line spelling to the one kept in MailServers, so "starttls" becomes "startTls";
// matching is exact, so "STARTTLS" is rejected.
std::optional<std::string> tlsMode(const std::string& text) {
  if (text == "implicit") return "implicit";
  if (text == "starttls") return "startTls";
  return std::nullopt;
}

// Switches echo off on the terminal for as long as it lives.
class HiddenInput {
 public:
  // Echo is changed only when standard input is a terminal whose settings could be read; otherwise
  // active_ stays false and the destructor leaves the terminal alone.
  HiddenInput() {
    active_ = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (!active_) return;
    termios hidden = saved_;
    // Clears just the ECHO bit on a copy, keeping line editing and every other flag of the saved
    // settings.
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  // Puts back exactly the settings captured in the constructor, so echo returns even when reading
  // the password ends early.
  ~HiddenInput() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;
  bool active() const { return active_; }

 private:
  // The terminal settings from before echo was turned off; meaningful only while active_ is true.
  termios saved_{};
  bool active_ = false;
};

// The environment variable wins and no prompt is shown. Otherwise one line is read from `in`.
// Nothing comes back only when that read fails, so an empty line yields an empty password.
std::optional<std::string> readPassword(std::istream& in, std::ostream& out,
                                        const std::string& user) {
  if (std::optional<std::string> given = processEnvironment(kPasswordVariable)) return given;
  // Echo goes off before the prompt shows, so nothing typed after it is shown or discarded.
  const HiddenInput hidden;
  out << "Password for " << user
      << " (an app password, where the provider has them): " << std::flush;
  std::string password;
  if (!std::getline(in, password)) return std::nullopt;
  // With echo off, the Enter the user pressed was not shown, so the newline is written here to end
  // the prompt line.
  if (hidden.active()) out << "\n";
  return password;
}

// Builds one part of the status line, for example "IMAP mail:993 (TLS)"; any mode other than
// "startTls" is shown as TLS.
std::string serverLine(const char* which, const std::string& host, int port,
                       const std::string& tls) {
  return std::string(which) + " " + host + ":" + std::to_string(port) +
         (tls == "startTls" ? " (STARTTLS)" : " (TLS)");
}

int connect(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) {
  // Option errors return 2 with the parser's sentence, the same status runImap gives for usage
  // errors.
  const ImapConnectOptions parsed = parseImapConnectOptions(args, processEnvironment);
  if (!parsed.record) {
    err << parsed.error << "\n";
    return 2;
  }
  try {
    // Before the password is asked for, so nobody types it for a record that cannot be kept.
    app::checkImapAccountRecord(*parsed.record);
  } catch (const std::exception& error) {
    err << error.what() << "\n";
    return 2;
  }
  // The conflict checks below and the store step share this one secret access object.
  const auto secrets =
      std::make_shared<host::AppSecretAccess>(std::make_shared<host::LibsecretSecretStore>());
  if (app::loadGoogleSignIn(*secrets)) {
    err << "Gmail is connected; disconnect it first (velmora-cli gmail disconnect).\n";
    return 1;
  }
  if (app::loadOutlookSignIn(*secrets)) {
    err << "Outlook is connected; disconnect it first (velmora-cli outlook disconnect).\n";
    return 1;
  }
  // Asked only after the record passed its check and no other provider is connected.
  const std::optional<std::string> password = readPassword(in, out, parsed.record->user);
  if (!password) {
    err << "No password was given.\n";
    return 1;
  }
  FilePreferenceStore preferences(defaultPreferenceFile());
  try {
    // Any exception from this call is printed and gives status 1, and the account is not reported
    // as connected.
    app::storeVerifiedImapAccount(*secrets, preferences, *parsed.record, *password);
  } catch (const std::exception& error) {
    err << error.what() << "\n";
    return 1;
  }
  out << "Connected to " << parsed.record->address << "; Velmora uses this account now.\n";
  return 0;
}

}  // namespace

// Walks args in option/value pairs and keeps them in a map keyed by the name without its leading
// dashes, so a repeated option keeps its last value. For example, {"--address", "a@b",
// "--imap-port", "993"} gives {"address": "a@b", "imap-port": "993"}. The preset for the address
// fills the servers first, then the given hosts, ports and modes override it.
ImapConnectOptions parseImapConnectOptions(
    const std::vector<std::string>& args,
    const std::function<std::optional<std::string>(const char*)>& environment) {
  std::map<std::string, std::string> given;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    static const std::vector<std::string> known = {"--address",  "--imap-host", "--imap-port",
                                                   "--imap-tls", "--smtp-host", "--smtp-port",
                                                   "--smtp-tls", "--user",      "--certificate"};
    // Checked only at option positions and before the unknown-option test, so --password gets its
    // own explanation rather than the usage text.
    if (args[i] == "--password") {
      // Arguments are visible to every user of the computer (ps).
      return {std::nullopt, std::string("The password is never taken from the command line; "
                                        "type it when asked, or set $") +
                                kPasswordVariable + "."};
    }
    if (std::find(known.begin(), known.end(), args[i]) == known.end()) {
      return {std::nullopt, "Unknown option " + args[i] + ".\n" + imapUsage()};
    }
    // An option given as the last argument has no value to pair with.
    if (i + 1 >= args.size()) return {std::nullopt, args[i] + " needs a value."};
    given[args[i].substr(2)] = args[i + 1];
  }
  if (!given.contains("address"))
    return {std::nullopt, "Give the account's address with --address."};
  app::ImapAccountRecord record;
  record.address = given["address"];
  app::MailServers& servers = record.servers;
  if (const std::optional<app::MailServerPreset> preset = app::presetForAddress(record.address)) {
    servers = preset->servers;
  }
  if (given.contains("imap-host")) servers.imapHost = given["imap-host"];
  if (given.contains("smtp-host")) servers.smtpHost = given["smtp-host"];
  // Reached when no preset matched the address and a host was not given, or when the preset left
  // one empty.
  if (servers.imapHost.empty() || servers.smtpHost.empty()) {
    return {std::nullopt, "The servers for " + record.address +
                              " are not known here; give them with --imap-host and --smtp-host."};
  }
  // The pairs point into the record's servers, so each valid port is written in place; a port not
  // given keeps the preset's value.
  for (auto [name, port] :
       {std::pair{"imap-port", &servers.imapPort}, std::pair{"smtp-port", &servers.smtpPort}}) {
    if (!given.contains(name)) continue;
    const std::optional<int> number = portNumber(given[name]);
    if (!number) return {std::nullopt, "--" + std::string(name) + " takes a port number."};
    *port = *number;
  }
  for (auto [name, mode] :
       {std::pair{"imap-tls", &servers.imapTls}, std::pair{"smtp-tls", &servers.smtpTls}}) {
    if (!given.contains(name)) continue;
    const std::optional<std::string> chosen = tlsMode(given[name]);
    if (!chosen) return {std::nullopt, "--" + std::string(name) + " is implicit or starttls."};
    *mode = *chosen;
  }
  // --certificate takes precedence over the VELMORA_IMAP_CERTIFICATE variable.
  record.user = given.contains("user") ? given["user"] : record.address;
  const std::optional<std::string> certificate = given.contains("certificate")
                                                     ? given["certificate"]
                                                     : environment("VELMORA_IMAP_CERTIFICATE");
  if (certificate) {
    // Kept as an absolute path: the record is read later from other working directories.
    const std::filesystem::path file = std::filesystem::absolute(*certificate);
    // The file is only opened here to test that it can be read; its contents are not checked.
    if (!std::ifstream(file).good()) {
      return {std::nullopt, "The certificate file \"" + file.string() + "\" cannot be read."};
    }
    record.trustedCertificateFile = file.string();
  }
  return {record, ""};
}

std::string imapUsage() {
  return "usage: velmora-cli imap connect --address ADDRESS [server options]\n"
         "       velmora-cli imap disconnect|status\n"
         "  connect     log in to the account, then keep it; Velmora then uses that mailbox\n"
         "  disconnect  forget the account and its password; the demo mailbox is used again\n"
         "  status      which IMAP account Velmora uses\n"
         "Server options (known providers' servers come from the address):\n"
         "  --imap-host HOST  --imap-port N  --imap-tls implicit|starttls\n"
         "  --smtp-host HOST  --smtp-port N  --smtp-tls implicit|starttls\n"
         "  --user NAME       the log-in name (default: the address)\n"
         "  --certificate FILE  trust this PEM certificate instead of the system's authorities\n"
         "The password is typed without echo, or read from $VELMORA_IMAP_PASSWORD.\n";
}

// Help is recognised as the first argument or as `connect --help`; every action except connect
// must stand alone.
int runImap(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) {
  if (args.empty()) {
    err << imapUsage();
    return 2;
  }
  const auto isHelp = [](const std::string& arg) { return arg == "--help" || arg == "-h"; };
  const std::string& action = args.front();
  if (isHelp(action) || (action == "connect" && args.size() == 2 && isHelp(args[1]))) {
    out << imapUsage();
    return 0;
  }
  // The connect options are the arguments after the word connect.
  if (action == "connect") return connect({args.begin() + 1, args.end()}, in, out, err);
  if (args.size() != 1 || (action != "status" && action != "disconnect")) {
    err << imapUsage();
    return 2;
  }
  FilePreferenceStore preferences(defaultPreferenceFile());
  // Loaded before the action is chosen, so disconnect can name the account it removes.
  const std::optional<app::ImapAccountRecord> record = app::loadImapAccountRecord(preferences);
  if (action == "status") {
    if (!record) {
      out << "No IMAP account is connected.\n";
      return 0;
    }
    const app::MailServers& servers = record->servers;
    out << "Connected to " << record->address << " as " << record->user << ": "
        << serverLine("IMAP", servers.imapHost, servers.imapPort, servers.imapTls) << ", "
        << serverLine("SMTP", servers.smtpHost, servers.smtpPort, servers.smtpTls) << ".\n";
    return 0;
  }
  const auto secrets =
      std::make_shared<host::AppSecretAccess>(std::make_shared<host::LibsecretSecretStore>());
  // Called before the record is checked, so forgetting runs whether or not a record loaded; only
  // the printed sentence differs.
  app::forgetImapAccount(secrets.get(), preferences);
  if (!record) {
    out << "No IMAP account is connected.\n";
    return 0;
  }
  out << "Disconnected " << record->address << "; Velmora uses the demo mailbox again.\n";
  return 0;
}

}  // namespace velmora::cli
