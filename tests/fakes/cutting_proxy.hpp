#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::fakes {

// A TCP relay on 127.0.0.1 in front of a test server that can drop a connection on cue, as a
// network or a server does in the middle of a conversation. It sees only bytes (TLS passes
// through untouched); a client that waits for each answer writes once per command, so counting
// the client's writes counts its commands.
class CuttingProxy {
 public:
  explicit CuttingProxy(int targetPort);
  ~CuttingProxy();
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  int port() const { return port_; }
  // The open connection relays `writes` more client writes, the last one included, then both
  // of its sides are closed; `times` over, each count starting after the last cut. Connections
  // made afterwards are relayed normally.
  void cutAfterClientWrites(int writes, int times = 1);
  // Closes the open connection now, as a server ends a session nobody is using; returns once it
  // is closed.
  void hangUp();

 private:
  void acceptLoop();
  void relay(int client);
  // Counts one client write; true when the connection is to be cut after it.
  bool cutAfterThisWrite();
  bool hangingUpNow();
  void hungUp();

  int targetPort_;
  int port_ = 0;
  int listener_ = -1;
  std::mutex mutex_;
  int writesLeft_ = -1;
  int cutEvery_ = 0;
  int cutsLeft_ = 0;
  bool hangingUp_ = false;
  std::condition_variable hungUp_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace velmora::fakes
