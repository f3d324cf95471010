/*
 * Sets up the terminal's app shell and its one extra command. shellOptions fills AppShellOptions
 * from the command-line options plus fixed local parts: a preference file, a curl HTTP client,
 * keyring-backed secrets, the Google and Microsoft service settings read from files and the
 * environment, and a terminal sign-in platform that reports on stderr. addFileCommand wraps
 * addFile in a Command that holds the shell by reference, so the shell must outlive the command
 * table that holds it.
 */
#include "cli/app_setup.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/app_commands.hpp"
#include "app/command_args.hpp"
#include "base/file_preference_store.hpp"
#include "cli/account_commands.hpp"
#include "host/app_secret_access.hpp"
#include "host/libsecret_secret_store.hpp"
#include "net/curl_http_client.hpp"

namespace velmora::cli {
namespace {

// Checks run in a fixed order: empty path, not a regular file, size unreadable, size over
// app::kMaxDocumentBytes, then the read. A 60 MB file is therefore refused by its size before any
// byte is read.
app::CommandResult addFile(app::AppShell& shell, const Json& arguments) {
  const std::filesystem::path path = app::args::string(arguments, "path");
  if (path.empty()) return app::commandFailure("no file was named; give the path of a document");
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return app::commandFailure("could not read " + path.string() + ": it is not a file");
  }
  // file_size reuses the error_code, so a stat failure here is reported with the system's message.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return app::commandFailure("could not read " + path.string() + ": " + error.message());
  if (size > app::kMaxDocumentBytes) {
    return app::commandFailure("could not read " + path.string() + ": it is larger than 50 MB");
  }
  std::ifstream file(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(file), {});
  // Reading to the end sets eof along with failbit, so only a failure without eof counts as a read
  // error.
  if (!file && !file.eof()) return app::commandFailure("could not read " + path.string());
  const auto controller = shell.controller();
  // Only the file name reaches the controller, not its directory; the result lists every document
  // held after the addition.
  controller->addFiles({{path.filename().string(), std::move(bytes)}});
  return {true, {{"documents", controller->getSnapshot()->documents}}, ""};
}

}  // namespace

app::AppShellOptions shellOptions(const CliOptions& options) {
  app::AppShellOptions shell;
  shell.preferences = std::make_shared<FilePreferenceStore>(defaultPreferenceFile());
  shell.http = std::make_shared<net::CurlHttpClient>();
  shell.timeZone = options.timeZone;
  shell.overrides = options.overrides;
  shell.runApiKey = options.openAiKey;
  shell.secrets =
      std::make_shared<host::AppSecretAccess>(std::make_shared<host::LibsecretSecretStore>());
  shell.googleServices = loadGoogleServices(defaultGoogleServicesFile(), processEnvironment);
  shell.microsoftServices =
      loadMicrosoftServices(defaultMicrosoftServicesFile(), processEnvironment);
  // "Connect Gmail" and "Connect Outlook" open the person's browser on this computer.
  shell.signInPlatform = terminalSignInPlatform(std::cerr);
  // A self-signed mail server the person trusts explicitly, for accounts connected in this run.
  shell.imapCertificate = processEnvironment("VELMORA_IMAP_CERTIFICATE");
  return shell;
}

// The lambda captures the shell by reference, so every run goes to the shell's current controller.
app::Command addFileCommand(app::AppShell& shell) {
  return {"add_file", {}, [&shell](const Json& arguments) { return addFile(shell, arguments); }};
}

}  // namespace velmora::cli
