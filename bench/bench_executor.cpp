// A ten-step plan against the demo mailbox, with a model that answers at once and every
// confirmation approved at once: the executor's own cost per plan.
#include <benchmark/benchmark.h>

#include "core/execution/plan_executor.hpp"
#include "core/planning/validate_plan.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "mail/demo/demo_mailbox.hpp"

namespace velmora {
namespace {

// Answers every structured request with the same summary, without a network round trip.
class InstantModel final : public ai::LlmClient {
 public:
  // Both strings are fixed. generateStructured never goes over a network, so the timed loop spends
  // nothing waiting on a model.
  std::string providerName() const override { return "ollama"; }
  std::string dataDestination() const override { return "user-own-server"; }
  Json generateStructured(const ai::StructuredRequest&) override {
    // Every summarize request gets this same small answer, with an empty emails array, whatever
    // emails it names.
    return {{"overallSummary", "Two updates."}, {"emails", Json::array()}};
  }
  ai::ConnectionStatus testConnection() override { return {true, "ok"}; }
};

// The plan is parsed and validated only on the first call, which falls inside the first timed
// iteration. Later iterations reuse the cached steps.
const std::vector<ValidatedStep>& tenSteps() {
  // Validation runs with default options. Later steps refer back by stepId: s2 picks positions 1
  // to 4 of s1, and s6 and s8 pick from s2.
  static const std::vector<ValidatedStep> steps = validatePlan(Json::parse(R"({
    "summaryForUser": "A busy plan.",
    "steps": [
      {"type":"search_emails","stepId":"s1","query":{"limit":20}},
      {"type":"show_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1","pick":{"positions":[1,2,3,4]}}},
      {"type":"count_emails","stepId":"s3","query":{"isUnread":true}},
      {"type":"summarize_emails","stepId":"s4","target":{"kind":"resultOfStep","stepId":"s2"}},
      {"type":"create_label","stepId":"s5","labelName":"Follow up"},
      {"type":"move_emails","stepId":"s6","target":{"kind":"resultOfStep","stepId":"s2","pick":{"positions":[1]}},"destinationLabel":"Clients"},
      {"type":"mark_read_state","stepId":"s7","target":{"kind":"query","query":{"subjectContains":"Project C","limit":5}},"markAsRead":true},
      {"type":"archive_emails","stepId":"s8","target":{"kind":"resultOfStep","stepId":"s2","pick":{"positions":[2,3]}}},
      {"type":"trash_emails","stepId":"s9","target":{"kind":"query","query":{"label":"INBOX","limit":2}}},
      {"type":"delete_label","stepId":"s10","labelName":"Follow up"}
    ]})"),
                                                               {})
                                                      .steps;
  return steps;
}

void TenStepPlan(benchmark::State& state) {
  // A fixed clock keeps the demo mailbox's dates and the plan's outcome the same in every
  // iteration.
  const time::FixedClock clock(*time::parseIso("2026-12-15T09:30:00.000Z"));
  const auto model = std::make_shared<InstantModel>();
  for (auto _ : state) {
    // Each iteration builds a fresh mailbox outside the timing. The plan moves, archives and
    // trashes messages and creates and deletes a label, so a reused mailbox would give later
    // iterations different input.
    state.PauseTiming();
    auto mailbox = std::make_shared<DemoMailbox>(clock);
    ExecutorOptions options;
    options.mailProvider = mailbox;
    options.content = std::make_shared<MailIntelligence>(
        MailIntelligenceOptions{.llm = model, .mailProvider = mailbox});
    // Approves every confirmation card. When the card lists emails, all their ids are returned, so
    // none is dropped. A card with no emails gets nullopt. The int argument is ignored.
    options.confirm = [](const ConfirmationRequest& card, int) {
      std::vector<std::string> ids;
      for (const auto& line : card.emails) ids.push_back(line.id);
      return ConfirmationAnswer{true, card.emails.empty() ? std::nullopt : std::optional(ids)};
    };
    // A no-op sleep, so any wait the executor asks for costs nothing in the measurement.
    options.sleep = [](std::chrono::milliseconds) {};
    state.ResumeTiming();
    benchmark::DoNotOptimize(PlanExecutor().run(tenSteps(), options));
  }
}
// Reported in microseconds, because one run of the plan is expected to be short.
BENCHMARK(TenStepPlan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
