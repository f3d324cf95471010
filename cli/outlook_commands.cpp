/*
 * Handles the `outlook` subcommand. runOutlook checks the single action word and builds the
 * connection options from the Microsoft services file, a curl HTTP client, terminal sign-in and
 * keyring-backed secrets. It then connects, reports the stored sign-in, or disconnects it.
 * Connecting is refused while Gmail or an IMAP account is connected, so only one mailbox is in use
 * at a time.
 */
#include "cli/outlook_commands.hpp"

#include <ostream>

#include "app/gmail_connection.hpp"
#include "app/imap_account_record.hpp"
#include "app/outlook_connection.hpp"
#include "base/file_preference_store.hpp"
#include "cli/account_commands.hpp"
#include "host/app_secret_access.hpp"
#include "host/libsecret_secret_store.hpp"
#include "net/curl_http_client.hpp"

namespace velmora::cli {
namespace {

// Each call builds a new HTTP client and secret store; the last member is value-initialised.
app::OutlookConnectionOptions connectionOptions(std::ostream& out) {
  return {loadMicrosoftServices(defaultMicrosoftServicesFile(), processEnvironment),
          std::make_shared<net::CurlHttpClient>(),
          terminalSignInPlatform(out),
          std::make_shared<host::AppSecretAccess>(std::make_shared<host::LibsecretSecretStore>()),
          {}};
}

void printStatus(const app::OutlookConnectionOptions& options,
                 const std::optional<MicrosoftSignIn>& stored, std::ostream& out) {
  // A stored sign-in that needs renewal is reported with the sentence telling how to sign in
  // again, not as connected.
  if (stored && stored->needsSignIn) {
    out << outlookSignInAgainSentence(stored->emailAddress, "run velmora-cli outlook connect")
        << "\n";
  } else if (stored) {
    out << "Connected to Outlook as " << stored->emailAddress << ".\n";
  } else {
    out << "No Outlook account is connected; Velmora uses the demo mailbox.\n";
    // An empty client ID in the loaded services is reported as sign-in not being set up.
    if (options.services.clientId.empty()) {
      out << "Outlook sign-in is not set up on this computer yet.\n";
    }
  }
}

// One mailbox at a time: the command that disconnects the one in use, if any.
std::optional<std::string> connectedElsewhere(app::SecretAccess& secrets) {
  if (app::loadGoogleSignIn(secrets))
    return "Gmail is connected; disconnect it first "
           "(velmora-cli gmail disconnect).";
  // An IMAP account counts as connected only when both its record and its stored password are
  // present.
  if (app::loadImapAccountRecord(FilePreferenceStore(defaultPreferenceFile())) &&
      app::loadCredential(secrets, app::kImapPasswordSlot)) {
    return "An IMAP account is connected; disconnect it first (velmora-cli imap disconnect).";
  }
  return std::nullopt;
}

int connect(const app::OutlookConnectionOptions& options, std::ostream& out, std::ostream& err) {
  if (const std::optional<std::string> other = connectedElsewhere(*options.secrets)) {
    err << *other << "\n";
    return 1;
  }
  try {
    // Any exception from sign-in is printed and gives status 1.
    const MicrosoftSignIn signIn = app::connectOutlook(options);
    out << "Connected to Outlook as " << signIn.emailAddress << ".\n";
    return 0;
  } catch (const std::exception& error) {
    err << error.what() << "\n";
    return 1;
  }
}

}  // namespace

std::string outlookUsage() {
  return "usage: velmora-cli outlook connect|disconnect|status\n"
         "  connect     sign in to Microsoft in your browser (Outlook.com or Microsoft 365);\n"
         "              Velmora then uses that mailbox\n"
         "  disconnect  forget the sign-in; the demo mailbox is used again\n"
         "  status      which Outlook account Velmora uses\n";
}

int runOutlook(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Exactly one argument is accepted, so even help must stand alone.
  if (args.size() != 1) {
    err << outlookUsage();
    return 2;
  }
  const std::string& action = args.front();
  if (action == "--help" || action == "-h") {
    out << outlookUsage();
    return 0;
  }
  if (action != "status" && action != "disconnect" && action != "connect") {
    err << outlookUsage();
    return 2;
  }
  // Built for every action, since status and disconnect read the sign-in through its secrets.
  const app::OutlookConnectionOptions options = connectionOptions(out);
  if (action == "connect") return connect(options, out, err);
  const std::optional<MicrosoftSignIn> stored = app::loadOutlookSignIn(*options.secrets);
  if (action == "status") {
    printStatus(options, stored, out);
    return 0;
  }
  if (!stored) {
    out << "No Outlook account is connected.\n";
    return 0;
  }
  // The sentence that disconnectOutlook returns is printed after the confirmation.
  const std::string note = app::disconnectOutlook(options.secrets.get());
  out << "Disconnected " << stored->emailAddress << "; Velmora uses the demo mailbox again.\n"
      << note << "\n";
  return 0;
}

}  // namespace velmora::cli
