// `velmora-cli serve` amid clients that would hold a server with a thread per connection: how
// long a command takes to be answered while 200 connections send a header line now and then
// and 1,000 send nothing (against none), and how much the process grows meanwhile; and its
// resident size before and after connections that each flood 48 MB of short header lines. The
// server has the limits of a real run; the sizes are the whole process's, where the clients
// hold only their sockets. At the connection cap (512 in a real run) the server closes the idle
// connections that have waited longest; with a cap above 1,200 it holds them all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "app/app_commands.hpp"
#include "app/app_shell.hpp"
#include "app/event_feed.hpp"
#include "base/file_preference_store.hpp"
#include "cli/serve_server.hpp"
#include "net/curl_http_client.hpp"
#include "tests/cli/raw_client.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::RawClient;

const std::string kToken(64, 'a');
constexpr std::size_t kFloodBytes = 48u * 1024 * 1024;

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096 / 1024 / 1024;
}

std::filesystem::path newFolder() {
  std::random_device random;
  auto folder =
      std::filesystem::temp_directory_path() / ("velmora-bench-serve-" + std::to_string(random()));
  std::filesystem::create_directories(folder);
  return folder;
}

app::AppShellOptions offlineOptions(const std::filesystem::path& folder) {
  app::AppShellOptions options;
  options.preferences = std::make_shared<FilePreferenceStore>(folder / "preferences.json");
  options.http = std::make_shared<net::CurlHttpClient>();
  options.timeZone = "UTC";
  options.overrides.ollamaBaseUrl = "http://127.0.0.1:9";  // nothing answers there
  options.warmUpModel = false;
  return options;
}

// The app on the demo mailbox, served on a free port with a real run's limits unless given others.
class ServedApp {
 public:
  explicit ServedApp(cli::ServeLimits limits = {})
      : folder_(newFolder()),
        shell_(offlineOptions(folder_)),
        feed_(shell_),
        commands_(app::appCommands(shell_)),
        server_(feed_, commands_, 0, kToken, limits),
        thread_([this] { server_.run(); }) {}
  ~ServedApp() {
    server_.stop();
    thread_.join();
    std::filesystem::remove_all(folder_);
  }

  int port() const { return server_.port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

  // get_state on a new connection, read whole; whether it was answered.
  bool command() const {
    RawClient client(port());
    client.send("POST /api/command/get_state HTTP/1.1\r\nHost: " + host() +
                "\r\nX-Velmora-Token: " + kToken +
                "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                "Connection: close\r\n\r\n{}");
    return client.readAnswer().starts_with("HTTP/1.1 200 ");
  }

 private:
  std::filesystem::path folder_;
  app::AppShell shell_;
  app::EventFeed feed_;
  app::CommandTable commands_;
  cli::ServeServer server_;
  std::thread thread_;
};

// Connections that sent a request line and then add a header line every second, as long as
// the object lives.
class SlowClients {
 public:
  SlowClients(const ServedApp& served, int count) {
    for (int i = 0; i < count; ++i) {
      clients_.push_back(std::make_unique<RawClient>(served.port()));
      clients_.back()->send("GET / HTTP/1.1\r\nHost: " + served.host() + "\r\n");
    }
    thread_ = std::thread([this] {
      for (int tick = 1; sending_; ++tick) {
        std::this_thread::sleep_for(100ms);
        if (tick % 10 != 0) continue;
        for (const auto& client : clients_) client->send("X-Slow: 1\r\n");
      }
    });
  }
  ~SlowClients() {
    sending_ = false;
    thread_.join();
  }

 private:
  std::vector<std::unique_ptr<RawClient>> clients_;
  std::atomic<bool> sending_ = true;
  std::thread thread_;
};

void CommandAmidSlowAndIdleClients(benchmark::State& state) {
  testing::raiseOpenFileLimit();
  const ServedApp served({.maxConnections = static_cast<std::size_t>(state.range(2))});
  served.command();  // the first answer sets up what later ones share
  const double before = residentMegabytes();
  const SlowClients slow(served, static_cast<int>(state.range(0)));
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < state.range(1); ++i)
    idle.push_back(std::make_unique<RawClient>(served.port()));

  for (auto _ : state) {
    if (!served.command()) state.SkipWithError("a command was not answered");
  }
  state.counters["resident_growth_mb"] = residentMegabytes() - before;
  // At the connection cap the server closed the longest idle ones to make room.
  state.counters["idle_still_open"] = static_cast<double>(std::count_if(
      idle.begin(), idle.end(), [](const auto& client) { return !client->closedWithin(0ms); }));
}
BENCHMARK(CommandAmidSlowAndIdleClients)
    ->ArgNames({"slow", "idle", "cap"})
    ->Args({0, 0, 512})
    ->Args({200, 1000, 512})
    ->Args({200, 1000, 2048})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->UseRealTime();

void HeaderFlood(benchmark::State& state) {
  const ServedApp served;
  served.command();
  const double before = residentMegabytes();
  std::size_t sentFirst = 0;
  for (auto _ : state) {
    RawClient client(served.port());
    const std::string answer =
        client.flood("GET / HTTP/1.1\r\nHost: " + served.host() + "\r\n", kFloodBytes, sentFirst);
    if (!answer.starts_with("HTTP/1.1 431 ")) state.SkipWithError("the flood was not refused");
  }
  state.counters["resident_before_mb"] = before;
  state.counters["resident_after_mb"] = residentMegabytes();
  state.counters["sent_before_refusal_kb"] = static_cast<double>(sentFirst) / 1024;
}
BENCHMARK(HeaderFlood)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace velmora
