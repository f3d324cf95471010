// A long session: the cost of one more search-and-show turn when the conversation already
// holds 10 or 1,000 turns, front end included (the changes found and encoded as the pushed
// events that `serve`, the window and JSON lines send). The planner answers inside the process
// (its request is still built), so all of the time is Velmora's. CPU is the whole process's, so
// the controller's worker and the front end's listener count. The memory counter is the
// resident growth per turn while the conversation was built, beside the size of what one turn
// adds to the transcript (its JSON).
#include <benchmark/benchmark.h>

#include <fstream>
#include <mutex>
#include <string>

#include "app/events.hpp"
#include "app/state_tracker.hpp"
#include "core/conversation/assistant_controller.hpp"
#include "mail/demo/demo_mailbox.hpp"

namespace velmora {
namespace {

constexpr const char* kRequest = "show me the last 5 emails";

const Json& searchPlan() {
  static const Json plan = Json::parse(
      R"({"summaryForUser":"Here are your 5 latest emails.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":5}}]})");
  return plan;
}

class InstantPlanner final : public ai::LlmClient {
 public:
  std::string providerName() const override { return "ollama"; }
  std::string dataDestination() const override { return "user-own-server"; }
  Json generateStructured(const ai::StructuredRequest& request) override {
    benchmark::DoNotOptimize(request.messages.size());
    return searchPlan();
  }
  ai::ConnectionStatus testConnection() override { return {true, "ok"}; }
};

std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

// What every front end does with a change: find the changed items and encode their events.
class EncodingFrontEnd {
 public:
  explicit EncodingFrontEnd(AssistantController& controller)
      : unsubscribe_(controller.subscribe([this, &controller](const auto&) {
          std::lock_guard lock(mutex_);
          for (const Json& event :
               app::events::changes(tracker_.advance(controller.getSnapshot()))) {
            encodedBytes_ += app::events::serialize(event).size();
          }
        })) {}
  ~EncodingFrontEnd() { unsubscribe_(); }
  std::size_t encodedBytes() const {
    std::lock_guard lock(mutex_);
    return encodedBytes_;
  }

 private:
  mutable std::mutex mutex_;
  app::StateTracker tracker_;
  std::size_t encodedBytes_ = 0;
  std::function<void()> unsubscribe_;
};

void runTurn(AssistantController& controller) {
  controller.send(kRequest);
  controller.waitUntilIdle();
}

void OneMoreTurn(benchmark::State& state) {
  const time::SystemClock clock;
  AssistantController controller(
      AssistantControllerOptions{.llm = std::make_shared<InstantPlanner>(),
                                 .mailProvider = std::make_shared<DemoMailbox>(clock),
                                 .timeZone = "Europe/Berlin",
                                 .warmUpModel = false});
  EncodingFrontEnd frontEnd(controller);

  const auto turns = static_cast<std::size_t>(state.range(0));
  runTurn(controller);  // the first turn sets up what every turn shares
  const std::size_t residentBefore = residentBytes();
  const std::size_t transcriptBefore = Json(*controller.getSnapshot()).dump().size();
  for (std::size_t turn = 1; turn < turns; ++turn) runTurn(controller);
  const double grown = static_cast<double>(turns - 1);
  state.counters["resident_bytes_per_turn"] =
      static_cast<double>(residentBytes() - residentBefore) / grown;
  state.counters["transcript_bytes_per_turn"] =
      static_cast<double>(Json(*controller.getSnapshot()).dump().size() - transcriptBefore) / grown;

  for (auto _ : state) runTurn(controller);
  benchmark::DoNotOptimize(frontEnd.encodedBytes());
}
BENCHMARK(OneMoreTurn)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(50);

}  // namespace
}  // namespace velmora
