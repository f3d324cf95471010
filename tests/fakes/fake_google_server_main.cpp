// Standalone fake Google server: Gmail's REST interface and Google's OAuth endpoints on
// loopback, for end-to-end and browser tests and for trying the Gmail sign-in without Google.
//   fake-google-server [--seed demo|N] [--email ADDRESS]
// Prints its address, then the environment that points Velmora at it, one NAME=value a line.
// --seed demo (the default) holds the demo mailbox's own messages; a number N holds N generated
// messages. The control endpoint is described in fake_google_control.hpp.
#include <iostream>
#include <string>

#include "mail/demo/demo_data.hpp"
#include "tests/fakes/fake_gmail_seed.hpp"
#include "tests/fakes/fake_google_control.hpp"
#include "tests/fakes/fake_google_server.hpp"
#include "tests/fakes/stop_signals.hpp"

namespace {

int usage() {
  std::cerr << "usage: fake-google-server [--seed demo|N] [--email ADDRESS]\n";
  return 2;
}

void seed(velmora::fakes::FakeGoogleServer& server, const std::string& seed) {
  if (seed == "demo") {
    server.setEmailAddress(std::string(velmora::kDemoOwnerAddress));
    for (auto& message : velmora::fakes::demoMailboxMessages(velmora::time::SystemClock().now())) {
      server.addMessage(std::move(message));
    }
    return;
  }
  server.fillMailbox(std::stoi(seed));
}

void printEnvironment(const std::string& url) {
  using Server = velmora::fakes::FakeGoogleServer;
  std::cout << url << "\n"
            << "VELMORA_GOOGLE_CLIENT_ID=" << Server::kClientId << "\n"
            << "VELMORA_GOOGLE_CLIENT_SECRET=" << Server::kClientSecret << "\n";
  for (const char* name : {"VELMORA_GMAIL_BASE_URL", "VELMORA_GOOGLE_AUTH_BASE_URL",
                           "VELMORA_GOOGLE_TOKEN_BASE_URL", "VELMORA_GOOGLE_REVOKE_BASE_URL"}) {
    std::cout << name << "=" << url << "\n";
  }
  std::cout << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  std::string seedName = "demo";
  std::string email;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage();
    if (option == "--seed") {
      seedName = argv[i + 1];
      if (seedName != "demo" && seedName.find_first_not_of("0123456789") != std::string::npos) {
        return usage();
      }
    } else if (option == "--email") {
      email = argv[i + 1];
    } else {
      return usage();
    }
  }
  const velmora::fakes::StopSignals stop;
  try {
    velmora::fakes::FakeGoogleServer server;
    server.setControlHandler(velmora::fakes::controlHandler(server));
    seed(server, seedName);
    if (!email.empty()) server.setEmailAddress(email);
    printEnvironment(server.baseUrl());
    stop.wait();
  } catch (const std::exception& error) {
    std::cerr << "fake-google-server: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
