// A real Dovecot on loopback for end-to-end and browser tests, holding the demo mailbox's
// messages (or none with --empty; --numbered N adds N numbered ones, a minute and more newer),
// and two SMTP sinks with the same certificate (implicit TLS and STARTTLS) that accept the same
// user and password. With --oauth a fake identity server signs the account in as Microsoft's
// would (see fake_identity_server.hpp, its control endpoint included), Dovecot and the sinks take
// its access tokens too, the address as user name, and a relay in front of the implicit-TLS port
// can drop the connection, as Outlook ends a session whose token has expired.
//   dovecot-harness [--empty] [--oauth] [--numbered N]
// Prints what a client needs, one NAME=value a line, IMAP_PASSWORD last: the IMAP ports
// (implicit TLS, STARTTLS), the certificate to trust, the SMTP ports, the directories where each
// sink keeps what it received (N.eml, then N.json with the envelope), with --oauth the identity
// server's authority address, client id and the account's address and the relay's port, the user
// and the password.
// Then takes commands on its standard input, one a line, each answered with a line "done" (or
// "unknown command", or "failed: " and why): "end-sessions" ends every open IMAP session; with
// --oauth, "cut N" drops the open connection through the relay after N more writes of its client
// (one a command).
// Runs until SIGINT, SIGTERM or SIGHUP, until its parent dies, or until its standard input, when
// that is a pipe, is closed; then stops every server and removes their directories.
#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/cutting_proxy.hpp"
#include "tests/fakes/dovecot_demo_seed.hpp"
#include "tests/fakes/dovecot_server.hpp"
#include "tests/fakes/fake_identity_server.hpp"
#include "tests/fakes/smtp_sink.hpp"
#include "tests/fakes/stop_signals.hpp"

namespace {

using velmora::fakes::CuttingProxy;
using velmora::fakes::DovecotServer;
using velmora::fakes::FakeIdentityServer;
using velmora::fakes::SmtpSink;
using velmora::fakes::SmtpSinkOptions;

// A sink that takes the IMAP account's own log-in, as one app password serves both, and the
// identity server's tokens when there is one.
SmtpSink sinkFor(const DovecotServer& server, bool startTls, const FakeIdentityServer* identity) {
  SmtpSinkOptions options;
  options.startTls = startTls;
  options.user = DovecotServer::kUser;
  options.password = DovecotServer::kPassword;
  if (identity != nullptr) options.introspectionUrl = identity->introspectionUrl();
  return SmtpSink(server.certificatePath(), server.keyPath(), options);
}

std::optional<int> positiveNumber(const std::string& text) {
  int number = 0;
  const char* end = text.data() + text.size();
  if (std::from_chars(text.data(), end, number).ptr != end || number <= 0) return std::nullopt;
  return number;
}

std::vector<velmora::fakes::SeedMessage> seedMessages(bool empty, int numbered) {
  const velmora::time::Instant now = velmora::time::SystemClock().now();
  std::vector<velmora::fakes::SeedMessage> messages;
  if (!empty) messages = velmora::fakes::demoSeedMessages(now);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  for (auto& message : velmora::fakes::numberedSeedMessages(numbered, seconds + 60)) {
    messages.push_back(std::move(message));
  }
  return messages;
}

bool runCommand(const std::string& line, const DovecotServer& server, CuttingProxy* relay) {
  if (line == "end-sessions") {
    server.endSessions();
    return true;
  }
  if (!relay || !line.starts_with("cut ")) return false;
  const std::optional<int> writes = positiveNumber(line.substr(4));
  if (writes) relay->cutAfterClientWrites(*writes);
  return writes.has_value();
}

int usage() {
  std::cerr << "usage: dovecot-harness [--empty] [--oauth] [--numbered N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool empty = false;
  bool oauth = false;
  int numbered = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--empty") {
      empty = true;
    } else if (option == "--oauth") {
      oauth = true;
    } else if (option == "--numbered" && i + 1 < argc && positiveNumber(argv[i + 1])) {
      numbered = *positiveNumber(argv[++i]);
    } else {
      return usage();
    }
  }
  const velmora::fakes::StopSignals stop;
  // The parent's death arrives as SIGTERM, taken like any other stop.
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) return 1;
  try {
    const std::unique_ptr<FakeIdentityServer> identity =
        oauth ? std::make_unique<FakeIdentityServer>() : nullptr;
    velmora::fakes::DovecotOptions options;
    if (identity) options.introspectionUrl = identity->introspectionUrl();
    const DovecotServer server(seedMessages(empty, numbered), options);
    const std::unique_ptr<CuttingProxy> relay =
        identity ? std::make_unique<CuttingProxy>(server.port()) : nullptr;
    const SmtpSink sink = sinkFor(server, false, identity.get());
    const SmtpSink startTlsSink = sinkFor(server, true, identity.get());
    std::cout << "IMAP_PORT=" << server.port() << "\n"
              << "IMAP_STARTTLS_PORT=" << server.startTlsPort() << "\n"
              << "IMAP_CERTIFICATE=" << server.certificatePath().string() << "\n"
              << "SMTP_PORT=" << sink.port() << "\n"
              << "SMTP_STARTTLS_PORT=" << startTlsSink.port() << "\n"
              << "SMTP_RECEIVED=" << sink.receivedDirectory().string() << "\n"
              << "SMTP_STARTTLS_RECEIVED=" << startTlsSink.receivedDirectory().string() << "\n";
    if (identity) {
      std::cout << "IDENTITY_AUTHORITY=" << identity->authorityUrl() << "\n"
                << "IDENTITY_CLIENT_ID=" << FakeIdentityServer::kClientId << "\n"
                << "IDENTITY_ADDRESS=" << identity->account().address << "\n"
                << "IMAP_RELAY_PORT=" << relay->port() << "\n";
    }
    std::cout << "IMAP_USER=" << DovecotServer::kUser << "\n"
              << "IMAP_PASSWORD=" << DovecotServer::kPassword << "\n"
              << std::flush;
    stop.waitOrClosed(STDIN_FILENO, [&](const std::string& line) {
      try {
        std::cout << (runCommand(line, server, relay.get()) ? "done" : "unknown command");
      } catch (const std::exception& error) {
        std::cout << "failed: " << error.what();
      }
      std::cout << std::endl;
    });
  } catch (const std::exception& error) {
    std::cerr << "dovecot-harness: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
