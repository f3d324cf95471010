/*
 * Runs the Python SMTP sink script as a child process on a free loopback port and points it at a
 * fresh temporary directory for the mail it accepts; received() reads that directory back. The
 * constructor builds the command line from SmtpSinkOptions, replacing an empty user or password
 * with kUser or kPassword. stop() is run by the destructor and after a failed start. It stops the
 * child and deletes the directory.
 */
#include "tests/fakes/smtp_sink.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/json.hpp"
#include "tests/fakes/child_process.hpp"
#include "tests/fakes/loopback_port.hpp"
#include "tests/fakes/python_server.hpp"

namespace velmora::fakes {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

SmtpSink::SmtpSink(const fs::path& certificate, const fs::path& key, SmtpSinkOptions options) {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern holds the created directory's path
  // afterwards.
  std::string pattern = (fs::temp_directory_path() / "velmora-smtp-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
  directory_ = pattern;
  // The port is chosen here and handed to the child with --port, so port() is known before the
  // server runs.
  port_ = freeLoopbackPort();
  std::vector<std::string> arguments{
      "--port",      std::to_string(port_),
      "--cert",      certificate.string(),
      "--key",       key.string(),
      "--user",      options.user.empty() ? kUser : options.user,
      "--password",  options.password.empty() ? kPassword : options.password,
      "--directory", directory_.string()};
  if (options.startTls) arguments.emplace_back("--starttls");
  if (!options.introspectionUrl.empty()) {
    arguments.emplace_back("--introspection");
    arguments.push_back(options.introspectionUrl);
  }
  for (const std::string& mechanism : options.withoutMechanisms) {
    arguments.emplace_back("--without");
    arguments.push_back(mechanism);
  }
  if (!options.refusedRecipient.empty()) {
    arguments.emplace_back("--refuse");
    arguments.push_back(options.refusedRecipient);
  }
  try {
    pid_ = startPythonServer(VELMORA_SMTP_SINK_SCRIPT, arguments).pid;
  } catch (const std::exception&) {
    // A throwing constructor never reaches the destructor, so the temporary directory is removed
    // here.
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
  // Counts up from 1.json and stops at the first missing number. Because N.eml is written before
  // N.json, every envelope read here has its message.
  for (int number = 1; fs::exists(directory_ / fmt::format("{}.json", number)); ++number) {
    const Json envelope = Json::parse(readFile(directory_ / fmt::format("{}.json", number)));
    ReceivedMail mail;
    // value() fills in "" or an empty list when the script left a member out, so a partial
    // envelope still yields a mail.
    mail.mailFrom = envelope.value("mailFrom", "");
    mail.recipients = envelope.value("rcptTos", std::vector<std::string>{});
    mail.message = readFile(directory_ / fmt::format("{}.eml", number));
    mail.mechanism = envelope.value("mechanism", "");
    mails.push_back(std::move(mail));
  }
  return mails;
}

}  // namespace velmora::fakes
