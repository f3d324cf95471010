/*
 * The constructor binds a free loopback port and starts an accept thread, which starts one relay
 * thread per client. Each relay connects to the target port and copies bytes both ways until one
 * side ends, a scheduled cut fires or hangUp is requested. The cut schedule and the hang-up flag
 * live under mutex_ and are shared by every relay. stopping_ is checked once per poll interval,
 * which lets the destructor join every thread.
 */
#include "tests/fakes/cutting_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace velmora::fakes {
namespace {

// Poll timeout; it bounds how long a loop takes to notice stopping_ or a hang-up.
constexpr int kPollMilliseconds = 100;

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Ends the sending side and waits until the other end's system has acknowledged it: from then on
// the client's socket reads as ended, whenever it next looks.
void endSeenBy(int socket) {
  ::shutdown(socket, SHUT_WR);
  // FIN_WAIT1 means our FIN is not yet acknowledged. Leaving that state, or a failed getsockopt,
  // ends the wait, and five seconds caps it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        info.tcpi_state != TCP_FIN_WAIT1) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// send may write fewer bytes than asked, so the loop runs until all are gone; MSG_NOSIGNAL turns a
// write to a closed peer into an error instead of SIGPIPE.
bool sendAll(int socket, const char* data, long size) {
  while (size > 0) {
    const long sent = ::send(socket, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

}  // namespace

CuttingProxy::CuttingProxy(int targetPort) : targetPort_(targetPort) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system pick a free port, which getsockname then reads back.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("the cutting proxy could not listen");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

CuttingProxy::~CuttingProxy() {
  // Threads see stopping_ within one poll interval. The acceptor is joined first, so relays_ stops
  // growing before it is walked.
  stopping_ = true;
  acceptor_.join();
  for (std::thread& relay : relays_) relay.join();
  ::close(listener_);
}

// writesLeft_ counts down once per client write, and cutEvery_ refills it after each cut while
// cutsLeft_ remains.
void CuttingProxy::cutAfterClientWrites(int writes, int times) {
  std::lock_guard lock(mutex_);
  writesLeft_ = writes;
  cutEvery_ = writes;
  cutsLeft_ = times;
}

void CuttingProxy::hangUp() {
  {
    std::unique_lock lock(mutex_);
    hangingUp_ = true;
    // Returns only after a relay has closed its connection and cleared the flag in hungUp.
    hungUp_.wait(lock, [this] { return !hangingUp_; });
  }
}

bool CuttingProxy::hangingUpNow() {
  std::lock_guard lock(mutex_);
  return hangingUp_;
}

void CuttingProxy::hungUp() {
  {
    std::lock_guard lock(mutex_);
    hangingUp_ = false;
  }
  hungUp_.notify_all();
}

bool CuttingProxy::cutAfterThisWrite() {
  std::lock_guard lock(mutex_);
  // A writesLeft_ of -1 (no schedule) or 0 never cuts; otherwise the decrement reaching zero cuts.
  // The count runs across connections: after cutAfterClientWrites(2, 2), the 2nd and 4th client
  // writes cut, then writesLeft_ becomes -1 and later writes pass.
  if (writesLeft_ <= 0 || --writesLeft_ > 0) return false;
  writesLeft_ = --cutsLeft_ > 0 ? cutEvery_ : -1;
  return true;
}

void CuttingProxy::acceptLoop() {
  pollfd waiting{listener_, POLLIN, 0};
  while (!stopping_) {
    if (::poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    // relays_ is touched only by this thread until the destructor joins it.
    relays_.emplace_back([this, client] { relay(client); });
  }
}

void CuttingProxy::relay(int client) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in target = loopback(targetPort_);
  if (server < 0 ||
      ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    if (server >= 0) ::close(server);
    ::close(client);
    return;
  }
  // Index 0 is the client and 1 the server, so 1 - side picks the other end.
  pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buffer[65536];
  bool open = true;
  bool hangingUp = false;
  while (open && !stopping_) {
    // Checked before each poll, so a hang-up is noticed within one poll interval.
    if ((hangingUp = hangingUpNow())) break;
    if (::poll(ends, 2, kPollMilliseconds) <= 0) continue;
    for (int side = 0; side < 2 && open; ++side) {
      // POLLHUP and POLLERR are read as well, so that recv reports the end or the error and the
      // relay closes.
      if ((ends[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const long got = ::recv(ends[side].fd, buffer, sizeof buffer, 0);
      // A zero-byte read means that side ended; either end ending, or a failed send, stops both
      // directions.
      open = got > 0 && sendAll(ends[1 - side].fd, buffer, got);
      // The cue: this client write was the last one relayed.
      if (open && side == 0 && cutAfterThisWrite()) open = false;
    }
  }
  // On a hang-up the client is first made to see the end before both sockets close. hungUp runs
  // last, so hangUp returns only after the close.
  if (hangingUp) endSeenBy(client);
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(server, SHUT_RDWR);
  ::close(client);
  ::close(server);
  if (hangingUp) hungUp();
}

}  // namespace velmora::fakes
