// Goal: the latest 25 of 10,000 messages on a local Dovecot in under 300 ms for the first search
// (a new mailbox: connection, TLS, log-in and folder list included) and under 50 ms when the
// same search is repeated on the logged-in mailbox.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>

#include "mail/imap/imap_mailbox.hpp"
#include "tests/fakes/dovecot_server.hpp"

namespace velmora::bench {
namespace {

constexpr int kMessages = 10000;

std::vector<fakes::SeedMessage> seedMessages() {
  std::vector<fakes::SeedMessage> messages;
  for (int i = 0; i < kMessages; ++i) {
    messages.push_back({"INBOX",
                        fmt::format("From: Sender {0} <sender{0}@example.com>\r\nTo: "
                                    "me@example.org\r\nSubject: Message number {0}\r\n\r\n"
                                    "Body of message {0}.\r\n",
                                    i),
                        1700000000 + i * 60, i % 3 == 0, false});
  }
  return messages;
}

fakes::DovecotServer& server() {
  static fakes::DovecotServer instance(seedMessages());
  return instance;
}

ImapAccount account() {
  ImapAccount account;
  account.address = "me@example.org";
  account.imap.host = "127.0.0.1";
  account.imap.port = server().port();
  account.imap.user = fakes::DovecotServer::kUser;
  account.imap.password = fakes::DovecotServer::kPassword;
  account.imap.trustedCertificateFile = server().certificatePath().string();
  return account;
}

MailQuery latest25() {
  MailQuery query;
  query.limit = 25;
  return query;
}

void BM_ImapFirstSearch(benchmark::State& state) {
  const ImapAccount imap = account();
  ImapMailbox(imap).searchEmails(latest25());  // Dovecot builds its index outside the timing
  for (auto _ : state) {
    ImapMailbox mailbox(imap);
    benchmark::DoNotOptimize(mailbox.searchEmails(latest25()));
  }
}

void BM_ImapRepeatedSearch(benchmark::State& state) {
  ImapMailbox mailbox(account());
  mailbox.searchEmails(latest25());
  for (auto _ : state) benchmark::DoNotOptimize(mailbox.searchEmails(latest25()));
}

BENCHMARK(BM_ImapFirstSearch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ImapRepeatedSearch)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
}  // namespace velmora::bench
