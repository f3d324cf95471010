/*
 * Runs the browser server until it is stopped. It builds the app shell, its event feed and its
 * command table. It then starts a server on the chosen port with a fresh token and blocks in
 * run().
 */
#include "cli/serve.hpp"

#include <iostream>

#include "app/app_commands.hpp"
#include "app/app_shell.hpp"
#include "app/event_feed.hpp"
#include "cli/app_setup.hpp"
#include "cli/serve_server.hpp"
#include "cli/serve_token.hpp"
#include "cli/stop_signals.hpp"

namespace velmora::cli {

int runServe(const CliOptions& options) {
  StopSignals signals;
  app::AppShell shell(shellOptions(options));
  app::EventFeed feed(shell);
  const app::CommandTable commands = app::appCommands(shell);
  ServeServer server(feed, commands, options.port, newServeToken());
  // The first signal only asks the server to stop, so run() returns and the objects above are
  // destroyed in reverse order of construction.
  signals.onFirstSignal([&server](int) {
    std::cerr << "\nStopping Velmora (press Ctrl-C again to leave at once)\u2026\n";
    server.stop();
  });
  std::cout << "Velmora is running. Open this address in your browser:\n\n  " << server.address()
            << "\n\nOnly this computer can reach it, and only with this address. Press Ctrl-C "
               "to stop.\n"
            << std::flush;
  server.run();
  signals.stopWaiting();
  return 0;
}

}  // namespace velmora::cli
