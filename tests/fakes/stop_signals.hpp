#pragma once

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>

namespace velmora::fakes {

// SIGINT, SIGTERM and SIGHUP for a fake's main: blocked from construction, before the server's
// threads start (they inherit the mask), so only wait() sees them. A child the fake starts must
// unblock them again, or it cannot be stopped.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }

  // Returns when one of them arrives.
  void wait() const {
    int received = 0;
    sigwait(&signals_, &received);
  }

  // Returns when one of them arrives or, when `input` is a pipe or a socket, when its other end
  // is closed (the test that started the fake has gone). What arrives on it is read and dropped.
  // Any other input (a terminal, /dev/null) is not watched.
  void waitOrClosed(int input) const {
    waitOrClosed(input, [](const std::string&) {});
  }

  // The same, handing each line that arrives on the input (without its line feed) to `onLine`.
  void waitOrClosed(int input, const std::function<void(const std::string&)>& onLine) const {
    struct stat status {};
    if (::fstat(input, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
      wait();
      return;
    }
    const int arrived = ::signalfd(-1, &signals_, SFD_CLOEXEC);
    if (arrived < 0) {
      wait();
      return;
    }
    pollfd watched[2] = {{arrived, POLLIN, 0}, {input, POLLIN, 0}};
    char chunk[512];
    std::string pending;
    while (true) {
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (watched[0].revents != 0) break;
      if (watched[1].revents == 0) continue;
      const ssize_t got = ::read(input, chunk, sizeof chunk);
      if (got <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        onLine(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
    ::close(arrived);
  }

 private:
  sigset_t signals_;
};

}  // namespace velmora::fakes
