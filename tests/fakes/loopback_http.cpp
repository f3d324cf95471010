#include "tests/fakes/loopback_http.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "base/text.hpp"

namespace velmora::fakes {
namespace {

// Checked only while no blank line has arrived yet, so received_ can pass this by up to one recv
// before the 400.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// The head excludes its blank line. The start line must split into exactly three parts with an
// HTTP/1.x version, and every later line needs a colon after a non-empty name, or the whole
// request is rejected. Values are trimmed, duplicates kept in order, and the query is cut from the
// path, e.g. "/api/chat?x=1" gives "/api/chat".
std::optional<HttpRequest> parseHead(std::string_view head) {
  const std::vector<std::string> lines = text::split(head, "\r\n");
  const std::vector<std::string> start = text::split(lines.front(), " ");
  if (start.size() != 3 || !start[2].starts_with("HTTP/1.")) return std::nullopt;
  HttpRequest request{
      .method = start[0], .path = start[1].substr(0, start[1].find('?')), .version = start[2]};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    request.headers.emplace_back(lines[i].substr(0, colon),
                                 std::string(text::trim(lines[i].substr(colon + 1))));
  }
  return request;
}

// Only plain decimal digits filling the whole string pass: "12abc", "-5", " 7" and values too big
// for size_t give nothing.
std::optional<std::size_t> parseLength(const std::string& text) {
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

// Whole seconds plus leftover nanoseconds for ppoll, e.g. 1.5 s gives {1, 500000000}.
timespec toTimespec(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (text::equalsIgnoreCase(key, name)) return value;
  }
  return "";
}

// HTTP/1.0 closes unless keep-alive was asked for; any other version stays open unless close was
// asked for.
bool HttpRequest::wantsClose() const {
  const std::string connection = header("Connection");
  if (version == "HTTP/1.0") return !text::equalsIgnoreCase(connection, "keep-alive");
  return text::equalsIgnoreCase(connection, "close");
}

HttpConnection::HttpConnection(int socket, int stopEvent)
    : socket_(socket), stopEvent_(stopEvent) {}

HttpConnection::~HttpConnection() {
  ::close(socket_);
}

// Bytes after the body stay in received_ for the next call, and a request without Content-Length
// gets an empty body. Every refusal marks the connection to close, and returning nothing makes
// serve end it.
std::optional<HttpRequest> HttpConnection::readRequest() {
  std::size_t headEnd;
  while ((headEnd = received_.find("\r\n\r\n")) == std::string::npos) {
    if (received_.size() > kMaxHeadBytes) {
      refuse(400, "the request head is too long");
      return std::nullopt;
    }
    if (!receiveMore()) return std::nullopt;
  }
  auto request = parseHead(std::string_view(received_).substr(0, headEnd));
  if (!request) {
    refuse(400, "the request is malformed");
    return std::nullopt;
  }
  closeAfterReply_ = request->wantsClose();
  if (!request->header("Transfer-Encoding").empty()) {
    refuse(411, "send the request body with a Content-Length");
    return std::nullopt;
  }
  const std::string lengthText = request->header("Content-Length");
  const auto length = lengthText.empty() ? std::optional<std::size_t>(0) : parseLength(lengthText);
  if (!length || *length > kMaxBodyBytes) {
    refuse(length ? 413 : 400, "the request body's length is not acceptable");
    return std::nullopt;
  }
  const std::size_t bodyStart = headEnd + 4;
  // 100 Continue goes out only while the body has not fully arrived; a client that already sent it
  // gets no interim reply.
  if (received_.size() < bodyStart + *length &&
      text::equalsIgnoreCase(request->header("Expect"), "100-continue") &&
      !write("HTTP/1.1 100 Continue\r\n\r\n")) {
    return std::nullopt;
  }
  while (received_.size() < bodyStart + *length) {
    if (!receiveMore()) return std::nullopt;
  }
  request->body = received_.substr(bodyStart, *length);
  // Example: head ends at 100 with length 20, so the body is bytes 104 to 123 and erasing 124
  // bytes leaves a pipelined next request at the front.
  received_.erase(0, bodyStart + *length);
  return request;
}

// True after appending what one recv returned; false on an orderly close, a socket error, a failed
// poll or the stop event. Would-block and EINTR poll both descriptors without a timeout and retry.
bool HttpConnection::receiveMore() {
  char buffer[65536];
  for (;;) {
    const long got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got > 0) {
      received_.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
    pollfd waiting[2] = {{socket_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0 && errno != EINTR) return false;
    if (waiting[1].revents != 0) return false;
  }
}

// Loops because quietFor reports true on an interrupted ppoll before the deadline; the remaining
// time is recomputed each round. A deadline already past returns true without checking the peer.
bool HttpConnection::waitUntil(Deadline deadline) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    if (!quietFor(deadline - now)) return false;
  }
}

bool HttpConnection::stillWanted() {
  return quietFor(std::chrono::nanoseconds(0));
}

// False when the peer hung up (a hang-up shows as POLLRDHUP even with unread data before it) or
// the server stops within `span`.
bool HttpConnection::quietFor(std::chrono::nanoseconds span) {
  // POLLERR and POLLHUP are reported even though only POLLRDHUP is requested, so they also make
  // ready nonzero and the result false.
  pollfd watched[2] = {{socket_, POLLRDHUP, 0}, {stopEvent_, POLLIN, 0}};
  const timespec timeout = toTimespec(span);
  const int ready = ::ppoll(watched, 2, &timeout, nullptr);
  if (ready < 0) return errno == EINTR;
  return ready == 0;
}

std::string HttpConnection::head(int status, const HttpHeaders& headers,
                                 std::optional<std::size_t> contentLength) const {
  std::string text = fmt::format("HTTP/1.1 {} {}\r\n", status, reasonPhrase(status));
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  text += contentLength ? fmt::format("Content-Length: {}\r\n", *contentLength)
                        : std::string("Transfer-Encoding: chunked\r\n");
  if (closeAfterReply_) text += "Connection: close\r\n";
  return text + "\r\n";
}

// The socket is non-blocking, so partial sends advance the view and a full buffer waits in poll.
// MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool HttpConnection::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const long sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    pollfd waiting[2] = {{socket_, POLLOUT, 0}, {stopEvent_, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0 && errno != EINTR) return false;
    if (waiting[1].revents != 0 || (waiting[0].revents & (POLLERR | POLLHUP)) != 0) return false;
  }
  return true;
}

bool HttpConnection::respond(int status, std::string_view contentType, std::string_view body) {
  return write(head(status, {{"Content-Type", std::string(contentType)}}, body.size()) +
               std::string(body));
}

// Forces Connection: close into the error reply, matching the end of the connection that follows.
bool HttpConnection::refuse(int status, std::string_view message) {
  closeAfterReply_ = true;
  return respond(status, "text/plain; charset=utf-8", message);
}

void HttpConnection::drop() {
  ::shutdown(socket_, SHUT_RDWR);
}

// Example: "hello" gives "5\r\nhello\r\n"; sizes are hex, so 26 bytes give "1a". An empty piece
// equals kLastChunk and would end the body.
std::string chunk(std::string_view data) {
  return fmt::format("{:x}\r\n", data.size()) + std::string(data) + "\r\n";
}

// Port 0 lets the kernel choose, and getsockname reads the real port back. On any setup failure
// both descriptors are closed before throwing, before any thread exists.
LoopbackHttpServer::LoopbackHttpServer(int port, Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  stopEvent_ = ::eventfd(0, EFD_CLOEXEC);
  const int reuse = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  if (listener_ < 0 || stopEvent_ < 0 ||
      ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) ::close(listener_);
    if (stopEvent_ >= 0) ::close(stopEvent_);
    throw std::runtime_error("the fake model server could not bind its port");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

// The unread eventfd stays readable, waking the acceptor and every connection's waits. The
// acceptor is joined before workers_ is walked, since until then it alone changes that list.
LoopbackHttpServer::~LoopbackHttpServer() {
  const std::uint64_t stop = 1;
  [[maybe_unused]] const long written = ::write(stopEvent_, &stop, sizeof stop);
  acceptor_.join();
  for (Worker& worker : workers_) worker.thread.join();
  ::close(listener_);
  ::close(stopEvent_);
}

void LoopbackHttpServer::acceptLoop() {
  for (;;) {
    pollfd waiting[2] = {{listener_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0 && errno != EINTR) return;
    if (waiting[1].revents != 0) return;
    if ((waiting[0].revents & POLLIN) == 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) continue;
    // Each token piece leaves at once instead of waiting for the previous one's acknowledgement.
    const int noDelay = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    joinFinishedWorkers();
    // A std::list keeps this Worker at a fixed address while others are erased, so its thread may
    // hold a reference to it; done is atomic because the worker sets it while the acceptor reads
    // it.
    Worker& worker = workers_.emplace_back();
    worker.thread = std::thread([this, client, &worker] {
      serve(client);
      worker.done = true;
    });
  }
}

// The connection closes its socket on return. A handler returning false, a request asking to
// close, or a readRequest that yields nothing ends the loop.
void LoopbackHttpServer::serve(int socket) {
  HttpConnection connection(socket, stopEvent_);
  while (const auto request = connection.readRequest()) {
    try {
      if (!handler_(connection, *request) || request->wantsClose()) return;
    } catch (const std::exception& error) {
      // A handler's fault answers this request instead of ending the whole program.
      connection.respond(500, "text/plain; charset=utf-8", error.what());
      return;
    }
  }
}

// A long-running fake serves many connections; an ended thread keeps its stack until joined.
void LoopbackHttpServer::joinFinishedWorkers() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (!it->done) {
      ++it;
      continue;
    }
    it->thread.join();
    it = workers_.erase(it);
  }
}

}  // namespace velmora::fakes
