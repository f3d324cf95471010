// `velmora-cli serve` answering whatever arrives on its port: the bytes are read as HTTP
// requests (several on one connection) by the same server, with the same checks, routes and
// command table as a real run, from memory instead of a socket. The token and the port are
// fixed, so seeds can pass the checks.
#include <httplib.h>

#include <algorithm>

#include "cli/serve_server.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/offline_app.hpp"

namespace {

constexpr int kPort = 8765;
constexpr const char* kToken = "fuzz-token";

// One connection's bytes from memory; what the server writes is kept up to a limit, after which
// writing fails as it does when a reader goes away (that ends an event stream).
class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view input) : input_(input) {}

  bool is_readable() const override { return !input_.empty(); }
  bool is_writable() const override { return writes_ < kMaxWrites; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t count = std::min(size, input_.size());
    std::copy_n(input_.data(), count, ptr);
    input_.remove_prefix(count);
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const char*, size_t size) override {
    return ++writes_ > kMaxWrites ? -1 : static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 50000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = kPort;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

  bool exhausted() const { return input_.empty(); }

 private:
  static constexpr std::size_t kMaxWrites = 64;
  std::string_view input_;
  std::size_t writes_ = 0;
};

// httplib's server with its per-connection loop driven from memory.
class MemoryServer final : public httplib::Server {
 public:
  void serve(std::string_view bytes) {
    MemoryStream stream(bytes);
    bool closed = false;
    for (int requests = 0; requests < 8 && !closed && !stream.exhausted(); ++requests) {
      if (!process_request(stream, false, closed, nullptr)) break;
    }
  }
};

struct Serving {
  velmora::fuzz::OfflineApp& app = velmora::fuzz::OfflineApp::instance();
  std::unique_ptr<MemoryServer> made = std::make_unique<MemoryServer>();
  MemoryServer& server = *made;  // owned by `serve` from here on
  velmora::cli::ServeServer serve{
      app.feed,
      app.commands,
      {kPort, kToken},
      {.maxBodyBytes = 1024 * 1024, .maxStreams = 2, .keepAlive = std::chrono::milliseconds(1)},
      std::move(made)};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept alive to the end for the same reason as the app it serves.
  static Serving& serving = *new Serving;
  serving.server.serve(velmora::fuzz::bytesOf(data, size));
  serving.app.settle();
  return 0;
}
