/*
 * Tests parseImapConnectOptions, which turns connect arguments plus an environment lookup into an
 * account record or one error sentence. Servers come from a provider table keyed by the address's
 * domain unless given explicitly, and the user defaults to the address. A trusted certificate may
 * come from --certificate or from VELMORA_IMAP_CERTIFICATE; it is checked to be readable and
 * stored as an absolute path.
 */
#include "cli/imap_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

// An environment lookup that finds nothing, so only the arguments count.
std::optional<std::string> noEnvironment(const char*) {
  return std::nullopt;
}

TEST(ImapConnectOptions, ServersComeFromTheProviderTableUnlessGiven) {
  // Each case gives the arguments, the expected servers (IMAP host, port and TLS mode, then the
  // same for SMTP), and the expected user.
  const struct {
    std::vector<std::string> args;
    app::MailServers servers;
    std::string user;
  } cases[] = {
      {{"--address", "kim@fastmail.com"},
       {"imap.fastmail.com", 993, "implicit", "smtp.fastmail.com", 465, "implicit"},
       "kim@fastmail.com"},
      {{"--address", "kim@fastmail.com", "--smtp-port", "587", "--smtp-tls", "starttls", "--user",
        "kim"},
       {"imap.fastmail.com", 993, "implicit", "smtp.fastmail.com", 587, "startTls"},
       "kim"},
      {{"--address", "kim@example.org", "--imap-host", "mail.example.org", "--imap-port", "143",
        "--imap-tls", "starttls", "--smtp-host", "smtp.example.org"},
       {"mail.example.org", 143, "startTls", "smtp.example.org", 465, "implicit"},
       "kim@example.org"},
  };
  // The second case overrides only the SMTP port and TLS mode and keeps the table's hosts. The
  // third uses a domain the table lacks, so both hosts are given and SMTP falls back to 465
  // implicit. The option value starttls is stored as startTls.
  for (const auto& [args, servers, user] : cases) {
    const ImapConnectOptions parsed = parseImapConnectOptions(args, noEnvironment);
    ASSERT_TRUE(parsed.record) << parsed.error;
    // args[1] is the address, which names the failing case.
    EXPECT_EQ(parsed.record->servers, servers) << args[1];
    EXPECT_EQ(parsed.record->user, user);
    // With neither the option nor the environment variable there is no certificate.
    EXPECT_FALSE(parsed.record->trustedCertificateFile);
  }
}

TEST(ImapConnectOptions, WhatIsMissingOrWrongIsOneSentence) {
  // The cases cover a missing address, a domain with no table entry, a non-numeric port, an
  // unknown TLS mode, a password on the command line (always refused), an option without a value,
  // and an unreadable certificate path.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "Give the account's address with --address."},
      {{"--address", "kim@example.org"},
       "The servers for kim@example.org are not known here; give them with --imap-host and "
       "--smtp-host."},
      {{"--address", "kim@fastmail.com", "--imap-port", "nine"},
       "--imap-port takes a port number."},
      {{"--address", "kim@fastmail.com", "--smtp-tls", "plain"},
       "--smtp-tls is implicit or starttls."},
      {{"--address", "kim@fastmail.com", "--password", "hunter2"},
       "The password is never taken from the command line; type it when asked, or set "
       "$VELMORA_IMAP_PASSWORD."},
      {{"--address"}, "--address needs a value."},
      {{"--address", "kim@fastmail.com", "--certificate", "/nonexistent/cert.pem"},
       "The certificate file \"/nonexistent/cert.pem\" cannot be read."},
  };
  for (const auto& [args, error] : cases) {
    const ImapConnectOptions parsed = parseImapConnectOptions(args, noEnvironment);
    EXPECT_FALSE(parsed.record);
    EXPECT_EQ(parsed.error, error);
  }
}

TEST(ImapConnectOptions, TheCertificateComesFromTheOptionOrTheEnvironmentAsAnAbsolutePath) {
  // A directory named by process id keeps runs of this test apart.
  const fs::path directory =
      fs::temp_directory_path() / ("velmora-cert-" + std::to_string(::getpid()));
  fs::create_directories(directory);
  std::ofstream(directory / "option.pem") << "PEM";
  std::ofstream(directory / "environment.pem") << "PEM";
  const fs::path before = fs::current_path();
  // Relative certificate names resolve against the working directory, so moving into the temp
  // directory lets the bare names find the files.
  fs::current_path(directory);
  const auto environment = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "VELMORA_IMAP_CERTIFICATE") return "environment.pem";
    return std::nullopt;
  };
  const std::vector<std::string> address{"--address", "kim@fastmail.com"};
  std::vector<std::string> withOption = address;
  withOption.insert(withOption.end(), {"--certificate", "option.pem"});
  // The environment also names a file here, so the expected option.pem shows that the option wins
  // over the environment.
  const ImapConnectOptions fromOption = parseImapConnectOptions(withOption, environment);
  const ImapConnectOptions fromEnvironment = parseImapConnectOptions(address, environment);
  // The working directory is restored and the files removed before any ASSERT can return early
  // from the test.
  fs::current_path(before);
  fs::remove_all(directory);
  ASSERT_TRUE(fromOption.record) << fromOption.error;
  // The stored path is absolute, built from the directory, not the relative name that was given.
  EXPECT_EQ(fromOption.record->trustedCertificateFile, (directory / "option.pem").string());
  ASSERT_TRUE(fromEnvironment.record) << fromEnvironment.error;
  EXPECT_EQ(fromEnvironment.record->trustedCertificateFile,
            (directory / "environment.pem").string());
}

}  // namespace
}  // namespace velmora::cli
