// Goal: the preview of a 25 MB message (a 66-character text and a large attachment) on a local
// Dovecot fetches under 1 MB from the server and needs under 10 MB of memory beyond what the
// process held before. Reported as counters: bytes_read (what the process read from its sockets
// during the preview, TLS included) and extra_peak_bytes (the rise of the peak resident set).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "mail/imap/imap_mailbox.hpp"
#include "tests/fakes/dovecot_server.hpp"

namespace velmora::bench {
namespace {

std::string largeMessage() {
  std::string message =
      "From: Lab <lab@example.com>\r\nTo: me@example.org\r\nSubject: Raw data\r\n"
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
      "The raw measurements from Tuesday are attached; please check them.\r\n"
      "--b\r\nContent-Type: application/octet-stream; name=\"raw.bin\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string line = std::string(76, 'Q') + "\r\n";
  while (message.size() < (25u << 20)) message += line;
  return message + "--b--\r\n";
}

fakes::DovecotServer& server() {
  static fakes::DovecotServer instance({{"INBOX", largeMessage(), 1700000000, false, false}});
  return instance;
}

// A line of /proc/self/<file> such as "rchar: 123" or "VmHWM: 456 kB", as a number.
std::size_t procValue(const char* file, const std::string& key) {
  std::ifstream in(std::string("/proc/self/") + file);
  std::string name;
  std::size_t value = 0;
  while (in >> name) {
    if (name == key) {
      in >> value;
      return value;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

void resetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ImapPreviewOfALargeMessage(benchmark::State& state) {
  ImapAccount account;
  account.address = "me@example.org";
  account.imap.host = "127.0.0.1";
  account.imap.port = server().port();
  account.imap.user = fakes::DovecotServer::kUser;
  account.imap.password = fakes::DovecotServer::kPassword;
  account.imap.trustedCertificateFile = server().certificatePath().string();
  ImapMailbox mailbox(account);
  MailQuery query;
  query.limit = 1;
  const std::string id = mailbox.searchEmails(query).at(0).id;
  std::size_t bytesRead = 0;
  std::size_t extraPeak = 0;
  for (auto _ : state) {
    resetPeakMemory();
    const std::size_t before = procValue("status", "VmHWM:");
    const std::size_t readBefore = procValue("io", "rchar:");
    benchmark::DoNotOptimize(mailbox.readEmailContent(id));
    bytesRead = procValue("io", "rchar:") - readBefore;
    extraPeak = (procValue("status", "VmHWM:") - before) * 1024;
  }
  state.counters["bytes_read"] = static_cast<double>(bytesRead);
  state.counters["extra_peak_bytes"] = static_cast<double>(extraPeak);
}

BENCHMARK(BM_ImapPreviewOfALargeMessage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace velmora::bench
