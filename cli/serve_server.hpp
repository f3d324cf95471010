#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "app/app_shell.hpp"
#include "app/command_table.hpp"
#include "app/event_feed.hpp"
#include "cli/event_streams.hpp"
#include "cli/serve_checks.hpp"

namespace httplib {
class Server;
class Request;
class Response;
}  // namespace httplib

namespace velmora::cli {

struct ServeLimits {
  // Documents arrive as base64 inside a command: two of the largest fit.
  std::size_t maxBodyBytes = 150u * 1024 * 1024;
  std::size_t maxStreams = 8;
  std::chrono::milliseconds keepAlive{15000};
};

// The page over HTTP on 127.0.0.1: the embedded files, the command table by POST and the
// pushed events as server-sent events. Every request passes checkRequest first.
class ServeServer {
 public:
  // Binds at once (port 0 picks a free port); throws velmora::Error when it cannot.
  ServeServer(app::EventFeed& feed, const app::CommandTable& commands, int port, std::string token,
              ServeLimits limits = {});
  // Routes the given server without binding it, for a caller that hands it requests itself
  // (the fuzz target, from memory); requests must name identity.port in their Host header.
  ServeServer(app::EventFeed& feed, const app::CommandTable& commands, ServeIdentity identity,
              ServeLimits limits, std::unique_ptr<httplib::Server> server);
  ~ServeServer();
  ServeServer(const ServeServer&) = delete;
  ServeServer& operator=(const ServeServer&) = delete;

  int port() const { return identity_.port; }
  // "http://127.0.0.1:<port>/#token=<token>": the token stays in the fragment, so it is never
  // sent in a Referer.
  std::string address() const;
  // Answers requests until stop() is called; returns at once if stop() came first.
  void run();
  // From any thread, also before run() has begun listening: ends the event streams and makes
  // run() return.
  void stop();

 private:
  void route();
  void handleCommand(const httplib::Request& request, httplib::Response& response);
  void handleEvents(httplib::Response& response);
  void handleFile(const httplib::Request& request, httplib::Response& response);
  bool listening();

  const app::CommandTable& commands_;
  ServeIdentity identity_;
  ServeLimits limits_;
  EventStreams streams_;
  std::unique_ptr<httplib::Server> server_;
  std::mutex runMutex_;
  bool stopRequested_ = false;
  bool listening_ = false;
};

}  // namespace velmora::cli
