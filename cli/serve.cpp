#include "cli/serve.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "app/app_commands.hpp"
#include "app/app_shell.hpp"
#include "app/event_feed.hpp"
#include "cli/app_setup.hpp"
#include "cli/serve_server.hpp"
#include "cli/serve_token.hpp"

namespace velmora::cli {
namespace {

// Ctrl-C and SIGTERM are taken by one thread: the first stops the server cleanly, a second
// one leaves at once (a model call may keep the clean way waiting). SIGUSR1 only ends it.
class StopSignals {
 public:
  // Blocks the signals; construct it before any other thread starts, so that every thread
  // inherits the mask and none of them is ended by the signal's default action.
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }
  ~StopSignals() { stopWaiting(); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  void stopOnSignal(ServeServer& server) {
    thread_ = std::thread([this, &server] { wait(server); });
  }
  // Before the server goes away.
  void stopWaiting() {
    if (!thread_.joinable()) return;
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }

 private:
  void wait(ServeServer& server) {
    bool stopping = false;
    while (true) {
      int signal = 0;
      if (sigwait(&signals_, &signal) != 0 || signal == SIGUSR1) return;
      if (stopping) std::_Exit(130);
      stopping = true;
      std::cerr << "\nStopping Velmora (press Ctrl-C again to leave at once)\u2026\n";
      server.stop();
    }
  }

  sigset_t signals_{};
  std::thread thread_;
};

}  // namespace

int runServe(const CliOptions& options) {
  StopSignals signals;
  app::AppShell shell(shellOptions(options));
  app::EventFeed feed(shell);
  const app::CommandTable commands = app::appCommands(shell);
  ServeServer server(feed, commands, options.port, newServeToken());
  signals.stopOnSignal(server);
  std::cout << "Velmora is running. Open this address in your browser:\n\n  " << server.address()
            << "\n\nOnly this computer can reach it, and only with this address. Press Ctrl-C "
               "to stop.\n"
            << std::flush;
  server.run();
  signals.stopWaiting();
  return 0;
}

}  // namespace velmora::cli
