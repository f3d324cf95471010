// velmora-cli chat: the assistant in a terminal, for people or (with --jsonl) for scripts.
// velmora-cli serve: the same assistant's page in a browser.
// velmora-cli gmail|outlook|imap connect|disconnect|status and velmora-cli activity: the
// mailbox's account and the log of changes made to it.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ai/ollama_client.hpp"
#include "app/app_commands.hpp"
#include "app/app_shell.hpp"
#include "app/event_feed.hpp"
#include "cli/account_commands.hpp"
#include "cli/app_setup.hpp"
#include "cli/cli_options.hpp"
#include "cli/human_front_end.hpp"
#include "cli/imap_commands.hpp"
#include "cli/jsonl_front_end.hpp"
#include "cli/option_defaults.hpp"
#include "cli/outlook_commands.hpp"
#include "cli/serve.hpp"
#include "cli/stop_signals.hpp"

namespace {

int runChat(const velmora::cli::CliOptions& options) {
  using namespace velmora;
  // For scripts, a stop signal stops the turn first, so that the stream tells how its cards
  // ended. Set up before any thread starts.
  std::optional<cli::StopSignals> stopSignals;
  if (options.jsonl) stopSignals.emplace();
  app::AppShell shell(cli::shellOptions(options));
  // A stored account decides the mailbox before the first request.
  shell.waitForSavedCredentials();
  if (const auto account = shell.appState().mailboxAccount) {
    const std::string kind = shell.appState().mailboxKind;
    std::cerr << "Using the "
              << (kind == "imap"      ? "IMAP"
                  : kind == "outlook" ? "Outlook"
                                      : "Gmail")
              << " account " << *account << ".\n";
  }
  const ai::AiSettings settings = shell.appState().settings;
  if (settings.aiProvider == "ollama" && ai::isInsecureRemoteUrl(settings.ollamaBaseUrl)) {
    std::cerr << "Note: " << settings.ollamaBaseUrl
              << " is plain http to another machine; email text would travel unencrypted.\n";
  }
  app::CommandTable commands = app::appCommands(shell);
  commands.add(cli::addFileCommand(shell));
  if (options.jsonl) {
    app::EventFeed feed(shell);
    cli::JsonlFrontEnd frontEnd(shell, feed, commands, std::cout);
    stopSignals->onFirstSignal([&frontEnd](int signal) {
      frontEnd.stopTurn();
      std::_Exit(128 + signal);
    });
    frontEnd.run(std::cin);
    stopSignals->stopWaiting();
  } else {
    cli::HumanFrontEnd(shell, commands, STDIN_FILENO, std::cout, options.timeZone,
                       isatty(STDOUT_FILENO) == 1)
        .run();
  }
  return 0;
}

// The subcommand the arguments name; returns the exit status.
int run(const std::vector<std::string>& args) {
  using namespace velmora::cli;
  if (!args.empty() && (args.front() == "--help" || args.front() == "-h")) {
    std::cout << generalUsage();
    return 0;
  }
  if (!args.empty() && args.front() == "gmail") {
    return runGmail({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (!args.empty() && args.front() == "outlook") {
    return runOutlook({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (!args.empty() && args.front() == "imap") {
    return runImap({args.begin() + 1, args.end()}, std::cin, std::cout, std::cerr);
  }
  if (!args.empty() && args.front() == "activity") {
    return runActivity({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (args.empty() || (args.front() != "chat" && args.front() != "serve")) {
    std::cerr << generalUsage();
    return 2;
  }
  const CliCommand command = args.front() == "serve" ? CliCommand::Serve : CliCommand::Chat;
  const ParsedCliOptions parsed =
      parseCliOptions(command, {args.begin() + 1, args.end()}, readOptionDefaults());
  if (parsed.helpRequested) {
    std::cout << usage(command);
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "velmora-cli: " << parsed.error << "\n" << usage(command);
    return 2;
  }
  return command == CliCommand::Serve ? runServe(*parsed.options) : runChat(*parsed.options);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run({argv + 1, argv + argc});
  } catch (const std::exception& error) {
    std::cerr << "velmora-cli: " << error.what() << "\n";
    return 1;
  }
}
