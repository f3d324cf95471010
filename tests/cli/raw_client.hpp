#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::testing {

// A client connection to 127.0.0.1 driven byte by byte, for clients a library would not be:
// slow, silent, flooding.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }

  // Where the first answer in `received` ends; npos until its head and length have come.
  static std::size_t answerEnd(const std::string& received) {
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos) return std::string::npos;
    const std::size_t length = received.find("Content-Length: ");
    if (length > headEnd) return std::string::npos;
    return headEnd + 4 + std::stoul(received.substr(length + 16));
  }

  // Sends what the socket takes now; false once the server has closed.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Reads until `enough` holds for what came, the server closes, or `wait` passes.
  std::string readUntil(const std::function<bool(const std::string&)>& enough,
                        std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    std::string received = std::exchange(unread_, {});
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!enough(received) && std::chrono::steady_clock::now() < deadline && readable(deadline)) {
      char buffer[16384];
      const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      received.append(buffer, static_cast<std::size_t>(count));
    }
    return received;
  }

  // Reads one answer that carries its length: the head, then the body. Bytes of the answers
  // after it, which may come in the same read, are kept for the next one.
  std::string readAnswer() {
    std::string received = readUntil(
        [](const std::string& received) { return received.size() >= answerEnd(received); });
    if (const std::size_t end = answerEnd(received); end < received.size()) {
      unread_ = received.substr(end);
      received.resize(end);
    }
    return received;
  }

  // Whether the server closes the connection within `wait`; what it sends meanwhile is read
  // and dropped.
  // With no wait, whether it has closed already.
  bool closedWithin(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
      if (!readable(deadline)) return false;
      char buffer[16384];
      if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // Sends `head`, then short header lines until `total` bytes have gone or the server answers,
  // reading as it goes; returns the answer, read until the server closes, and sets `sentFirst`
  // to how much had gone when it began. Sends nothing more once the answer has begun.
  std::string flood(std::string_view head, std::size_t total, std::size_t& sentFirst) {
    std::string lines;
    while (lines.size() < 64 * 1024) lines += "X-Flood: y\r\n";
    std::string received;
    std::size_t sent = send(head) ? head.size() : total;
    sentFirst = total;
    while (true) {
      pollfd entry{
          fd_, static_cast<short>(POLLIN | (received.empty() && sent < total ? POLLOUT : 0)), 0};
      if (::poll(&entry, 1, 30000) <= 0) break;
      if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[16384];
        const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        if (received.empty()) {
          sentFirst = sent;
          ::shutdown(fd_, SHUT_WR);  // done sending: the server need not wait for more
        }
        received.append(buffer, static_cast<std::size_t>(count));
      } else if (entry.revents & POLLOUT) {
        const ssize_t count = ::send(fd_, lines.data(), std::min(lines.size(), total - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno != EAGAIN) sent = total;  // closed: only reading is left
        if (count > 0) sent += static_cast<std::size_t>(count);
      }
    }
    return received;
  }

  int fd() const { return fd_; }

 private:
  // Waits until the socket is readable or the deadline passes; a passed deadline still looks.
  bool readable(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(std::max<long>(left.count(), 0))) > 0;
  }

  int fd_;
  std::string unread_;  // read past the answer returned last
};

// Lets this process open as many connections as its hard limit allows: a test that holds
// both ends of a thousand connections needs more than the usual 1,024 descriptors.
inline void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace velmora::testing
