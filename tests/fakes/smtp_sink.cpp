#include "tests/fakes/smtp_sink.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/json.hpp"
#include "tests/fakes/child_process.hpp"
#include "tests/fakes/loopback_port.hpp"

namespace velmora::fakes {
namespace {

namespace fs = std::filesystem;

constexpr int kStartMilliseconds = 30000;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Waits for the sink's "ready" line on the pipe.
bool announcedReady(int pipe) {
  std::string said;
  char chunk[256];
  pollfd waiting{pipe, POLLIN, 0};
  while (said.find("ready\n") == std::string::npos) {
    if (::poll(&waiting, 1, kStartMilliseconds) <= 0) return false;
    const long got = ::read(pipe, chunk, sizeof chunk);
    if (got <= 0) return false;
    said.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

SmtpSink::SmtpSink(const fs::path& certificate, const fs::path& key, SmtpSinkOptions options) {
  std::string pattern = (fs::temp_directory_path() / "velmora-smtp-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
  directory_ = pattern;
  port_ = freeLoopbackPort();
  std::vector<std::string> arguments{"/usr/bin/python3",
                                     VELMORA_SMTP_SINK_SCRIPT,
                                     "--port",
                                     std::to_string(port_),
                                     "--cert",
                                     certificate.string(),
                                     "--key",
                                     key.string(),
                                     "--user",
                                     kUser,
                                     "--password",
                                     kPassword,
                                     "--directory",
                                     directory_.string()};
  if (options.startTls) arguments.emplace_back("--starttls");
  if (!options.refusedRecipient.empty()) {
    arguments.emplace_back("--refuse");
    arguments.push_back(options.refusedRecipient);
  }
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("no pipe for the SMTP sink");
  pid_ = ::fork();
  if (pid_ == 0) {
    // A test's blocked signals would otherwise keep the sink from stopping.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(pipe[1], STDOUT_FILENO);
    ::close(pipe[0]);
    ::close(pipe[1]);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  const bool ready = announcedReady(pipe[0]);
  ::close(pipe[0]);
  if (!ready) {
    stop();
    throw std::runtime_error("the SMTP sink (python3-aiosmtpd) did not start");
  }
}

SmtpSink::~SmtpSink() {
  stop();
}

void SmtpSink::stop() {
  stopChild(pid_);
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

std::vector<ReceivedMail> SmtpSink::received() const {
  std::vector<ReceivedMail> mails;
  for (int number = 1; fs::exists(directory_ / fmt::format("{}.json", number)); ++number) {
    const Json envelope = Json::parse(readFile(directory_ / fmt::format("{}.json", number)));
    ReceivedMail mail;
    mail.mailFrom = envelope.value("mailFrom", "");
    mail.recipients = envelope.value("rcptTos", std::vector<std::string>{});
    mail.message = readFile(directory_ / fmt::format("{}.eml", number));
    mails.push_back(std::move(mail));
  }
  return mails;
}

}  // namespace velmora::fakes
