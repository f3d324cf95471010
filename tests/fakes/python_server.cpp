#include "tests/fakes/python_server.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/fakes/child_process.hpp"

namespace velmora::fakes {
namespace {

constexpr int kStartMilliseconds = 30000;

// The first line on the pipe, or nothing when none came in time.
std::string firstLine(int pipe) {
  std::string said;
  char chunk[256];
  pollfd waiting{pipe, POLLIN, 0};
  while (said.find('\n') == std::string::npos) {
    if (::poll(&waiting, 1, kStartMilliseconds) <= 0) return "";
    const long got = ::read(pipe, chunk, sizeof chunk);
    if (got <= 0) return "";
    said.append(chunk, static_cast<std::size_t>(got));
  }
  return said.substr(0, said.find('\n'));
}

}  // namespace

PythonServer startPythonServer(const std::string& script,
                               const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"/usr/bin/python3", script};
  command.insert(command.end(), arguments.begin(), arguments.end());
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("no pipe for " + script);
  PythonServer server;
  server.pid = ::fork();
  if (server.pid == 0) {
    // A test's blocked signals would otherwise keep the server from stopping.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ends with whoever started it, even when that is killed, and only then (see DovecotServer).
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::setpgid(0, 0);
    ::dup2(pipe[1], STDOUT_FILENO);
    ::close(pipe[0]);
    ::close(pipe[1]);
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  server.readyLine = firstLine(pipe[0]);
  ::close(pipe[0]);
  if (!server.readyLine.starts_with("ready")) {
    stopChild(server.pid);
    throw std::runtime_error(script + " did not start");
  }
  return server;
}

}  // namespace velmora::fakes
