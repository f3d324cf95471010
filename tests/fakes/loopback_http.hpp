#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::fakes {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string path;  // without the query
  std::string version;
  HttpHeaders headers;
  std::string body;

  std::string header(std::string_view name) const;  // any case; empty when absent
  bool wantsClose() const;
};

// One client connection of a LoopbackHttpServer. Every wait on it also ends when the peer hangs
// up or the server stops, even while the server sends nothing: a request nobody waits for any
// more ends at once.
class HttpConnection {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  HttpConnection(int socket, int stopEvent);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // The next request; nothing when the peer closed, the server stops or the request was
  // malformed (it was answered with an error).
  std::optional<HttpRequest> readRequest();

  // Sleeps until `deadline`; false as soon as the peer hangs up or the server stops.
  bool waitUntil(Deadline deadline);
  bool stillWanted();

  // A status line and headers for the current request, with Connection: close when it asked
  // for that; a body of `contentLength` bytes, or chunked when it has none.
  std::string head(int status, const HttpHeaders& headers,
                   std::optional<std::size_t> contentLength) const;
  bool write(std::string_view bytes);
  // A whole response; false when it could not be sent.
  bool respond(int status, std::string_view contentType, std::string_view body);
  // Ends the connection now, as a server that dies mid-reply does.
  void drop();

 private:
  bool receiveMore();
  bool quietFor(std::chrono::nanoseconds span);
  bool refuse(int status, std::string_view message);

  int socket_;
  int stopEvent_;
  bool closeAfterReply_ = false;
  std::string received_;
};

// One piece of a chunked body, and the end of one.
std::string chunk(std::string_view data);
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

// An HTTP/1.1 server on 127.0.0.1 over plain sockets: unlike cpp-httplib it lets a handler see
// a client hang up while the handler sends nothing. One thread per connection.
class LoopbackHttpServer {
 public:
  // Answers one request; false when the connection must close afterwards.
  using Handler = std::function<bool(HttpConnection&, const HttpRequest&)>;

  LoopbackHttpServer(int port, Handler handler);  // port 0: any free port
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }

 private:
  struct Worker {
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void acceptLoop();
  void serve(int socket);
  void joinFinishedWorkers();

  Handler handler_;
  int listener_ = -1;
  int stopEvent_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::list<Worker> workers_;  // touched by the acceptor only, until it has ended
};

}  // namespace velmora::fakes
