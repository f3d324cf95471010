// Goal: a search or a count over a demo mailbox of 100,000 messages takes under 50 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/time.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "mail_generator.hpp"

namespace velmora::bench {
namespace {

constexpr std::size_t kMessages = 100'000;

// One mailbox of 100,000 generated messages is built on first use and shared by every search and
// count below. Each benchmark first calls this before its loop, so generation stays out of the
// timing.
DemoMailbox& generatedMailbox() {
  // The clock is static like the mailbox, so it lives as long as the mailbox built from it.
  static const time::SystemClock clock;
  static DemoMailbox mailbox(clock, generateMailSamples(kMessages));
  return mailbox;
}

// Every search is capped at 25 results. Counts take their query as is, with no limit.
MailQuery limited(MailQuery query) {
  query.limit = 25;
  return query;
}

// The query is captured once by BENCHMARK_CAPTURE and passed unchanged to every iteration.
void BM_Search(benchmark::State& state, const MailQuery& query) {
  DemoMailbox& mailbox = generatedMailbox();
  for (auto _ : state) benchmark::DoNotOptimize(mailbox.searchEmails(query));
}

void BM_Count(benchmark::State& state, const MailQuery& query) {
  DemoMailbox& mailbox = generatedMailbox();
  for (auto _ : state) benchmark::DoNotOptimize(mailbox.countEmails(query));
}

BENCHMARK_CAPTURE(BM_Search, newest, limited({}))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, unread, limited({.isUnread = true}))->Unit(benchmark::kMillisecond);
// The sender filter holds two words, where the other sender case holds three.
BENCHMARK_CAPTURE(BM_Search, sender_words, limited({.fromContains = "patel ingrid"}))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, sender_nobody, limited({.fromContains = "nobody at all"}))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, text_nowhere, limited({.text = "zeppelin"}))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, sender_and_text_nowhere,
                  limited({.fromContains = "okafor ava", .text = "zeppelin"}))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, label_starred_unread, limited({.label = "Starred", .isUnread = true}))
    ->Unit(benchmark::kMillisecond);
// The date bounds are ISO strings spanning two months, combined with a subject filter.
BENCHMARK_CAPTURE(BM_Search, subject_and_dates,
                  limited({.subjectContains = "invoice",
                           .receivedAfter = "2026-01-01T00:00:00Z",
                           .receivedBefore = "2026-03-01T00:00:00Z"}))
    ->Unit(benchmark::kMillisecond);
// An empty query counts every message in the mailbox.
BENCHMARK_CAPTURE(BM_Count, all, MailQuery{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Count, important_unread, MailQuery{.label = "IMPORTANT", .isUnread = true})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Count, text_everywhere, MailQuery{.text = "alex"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
