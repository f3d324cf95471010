// Goal: a search of 500 messages, with the Gmail service answering each request after 50 ms,
// within 1.2 times the ideal that eight requests at a time allow: one list request, then 500
// metadata reads in ceil(500 / 8) = 63 rounds, 64 x 50 ms = 3.2 s. The counter "vs_ideal" is
// the measured time divided by that ideal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "mail/gmail/gmail_provider.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_google_server.hpp"

namespace velmora::bench {
namespace {

constexpr int kMessages = 500;
constexpr auto kLatency = std::chrono::milliseconds(50);

void BM_GmailSearch500(benchmark::State& state) {
  fakes::FakeGoogleServer server;
  server.fillMailbox(kMessages);
  server.setLatency(kLatency);
  auto http = std::make_shared<net::CurlHttpClient>();
  GmailProviderOptions options;
  options.http = http;
  options.tokens = std::make_shared<GoogleTokenClient>(GoogleTokenClientOptions{
      fakes::FakeGoogleServer::kClientId, fakes::FakeGoogleServer::kClientSecret,
      fakes::FakeGoogleServer::kRefreshToken, server.baseUrl() + "/token", http});
  options.serviceBaseUrl = server.baseUrl();
  GmailProvider provider(std::move(options));
  MailQuery query;
  query.limit = kMessages;
  provider.countEmails({.isUnread = true});  // the token, outside the measurement

  const auto rounds =
      1 + (kMessages + GmailProvider::kConcurrency - 1) / GmailProvider::kConcurrency;
  const double idealSeconds = static_cast<double>(rounds) * kLatency.count() / 1000.0;
  double measured = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(provider.searchEmails(query));
    measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["vs_ideal"] = measured / static_cast<double>(state.iterations()) / idealSeconds;
  state.counters["most_at_once"] = static_cast<double>(server.mostRequestsAtOnce());
}

BENCHMARK(BM_GmailSearch500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace velmora::bench
