// Pushing a change to the page: what it costs to find and encode one changed item of a long
// transcript, against encoding the whole snapshot.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/events.hpp"
#include "app/state_tracker.hpp"

namespace velmora {
namespace {

EmailRecord email(int n) {
  EmailRecord record;
  record.id = fmt::format("m{}", n);
  record.threadId = record.id;
  record.from = {fmt::format("Sender {}", n), fmt::format("sender{}@example.com", n)};
  record.subject = fmt::format("Quarterly figures and the plan for the next meeting, part {}", n);
  record.snippet = "Could you look at the attached figures before Thursday? I think we need to";
  record.receivedAt = "2026-12-15T09:30:00.000Z";
  record.isUnread = true;
  record.labels = {"INBOX", "UNREAD"};
  return record;
}

// A transcript of n items: requests, answers and lists of five emails, in turn.
std::shared_ptr<ControllerState> transcript(int n) {
  auto state = std::make_shared<ControllerState>();
  for (int i = 1; i <= n; ++i) {
    ChatItem item;
    item.id = i;
    item.revision = static_cast<std::uint64_t>(i);
    item.kind = i % 3 == 1 ? "user" : i % 3 == 2 ? "assistant" : "emails";
    item.text = "Show me the latest emails from the finance team about the budget";
    if (item.kind == "emails") {
      for (int e = 0; e < 5; ++e) item.emails.push_back(email(i * 10 + e));
    }
    state->items.push_back(std::move(item));
  }
  return state;
}

void BM_PushOneChangedItem(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const std::shared_ptr<const ControllerState> before = transcript(items);
  auto changed = std::make_shared<ControllerState>(*before);
  changed->items.change(static_cast<std::size_t>(items / 2), [&](ChatItem& card) {
    card.revision = static_cast<std::uint64_t>(items) + 1;
    card.status = "approved";
  });
  const std::shared_ptr<const ControllerState> after = changed;
  app::StateTracker tracker;
  tracker.advance(before);
  bool flip = false;
  for (auto _ : state) {
    // Each step back and forth is one changed item.
    const app::StateChanges changes = tracker.advance((flip = !flip) ? after : before);
    for (const Json& event : app::events::changes(changes)) {
      benchmark::DoNotOptimize(app::events::serialize(event));
    }
  }
}
BENCHMARK(BM_PushOneChangedItem)->Arg(50)->Arg(500);

void BM_WholeSnapshot(benchmark::State& state) {
  const std::shared_ptr<const ControllerState> items = transcript(static_cast<int>(state.range(0)));
  app::ShellSnapshot snapshot{1, items, std::make_shared<const app::AppState>()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(app::events::serialize(app::events::snapshot(snapshot)));
  }
}
BENCHMARK(BM_WholeSnapshot)->Arg(50)->Arg(500);

}  // namespace
}  // namespace velmora
