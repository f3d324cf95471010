#pragma once

#include <memory>
#include <string>

#include "app/command_table.hpp"
#include "app/event_feed.hpp"
#include "cli/event_streams.hpp"
#include "cli/serve_checks.hpp"
#include "cli/serve_limits.hpp"

namespace velmora::cli {

class ServeHandler;

// The page over HTTP on 127.0.0.1: the embedded files, the command table by POST and the
// pushed events as server-sent events. Every request passes checkRequest first. One thread
// (the one in run()) reads and writes every connection, so a connection that waits holds no
// thread; commands run on a small pool.
class ServeServer {
 public:
  // Binds at once (port 0 picks a free port); throws velmora::Error when it cannot.
  ServeServer(app::EventFeed& feed, const app::CommandTable& commands, int port, std::string token,
              ServeLimits limits = {});
  ~ServeServer();
  ServeServer(const ServeServer&) = delete;
  ServeServer& operator=(const ServeServer&) = delete;

  int port() const { return identity_.port; }
  // "http://127.0.0.1:<port>/#token=<token>": the token stays in the fragment, so it is never
  // sent in a Referer.
  std::string address() const;
  // Answers requests until stop() is called; returns at once if stop() came first.
  void run();
  // From any thread, also before run() has begun: ends the event streams and makes run()
  // return.
  void stop();

 private:
  struct Transport;

  ServeIdentity identity_;
  ServeLimits limits_;
  EventStreams streams_;
  std::unique_ptr<ServeHandler> handler_;
  // Last, so it goes first: its connections and pool use the members above.
  std::unique_ptr<Transport> transport_;
};

}  // namespace velmora::cli
