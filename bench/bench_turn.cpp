// Time Velmora spends on one search-and-show turn of the demo mailbox, from send to idle, with
// a loopback model server that answers at once. The model's round trip (the same plan over the
// same HTTP path) is measured on its own so it can be subtracted: Velmora's share is
// SearchAndShowTurn minus PlannerRoundTrip. A turn that needs no model shows the share directly.
#include <benchmark/benchmark.h>

#include "ai/ollama_client.hpp"
#include "core/conversation/assistant_controller.hpp"
#include "core/planning/planner_instructions.hpp"
#include "core/planning/planner_response.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora {
namespace {

// A conversation is started afresh after this many turns, as a person would in one sitting.
constexpr int kTurnsPerConversation = 50;

const Json& searchPlan() {
  static const Json plan = Json::parse(
      R"({"summaryForUser":"Here are your 5 latest emails.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":5}}]})");
  return plan;
}

std::shared_ptr<ai::OllamaClient> clientFor(const fakes::FakeModelServer& server) {
  return std::make_shared<ai::OllamaClient>(std::make_shared<net::CurlHttpClient>(),
                                            ai::OllamaOptions{.baseUrl = server.baseUrl()});
}

std::unique_ptr<AssistantController> newController(std::shared_ptr<ai::LlmClient> llm,
                                                   const time::SystemClock& clock) {
  return std::make_unique<AssistantController>(
      AssistantControllerOptions{.llm = std::move(llm),
                                 .mailProvider = std::make_shared<DemoMailbox>(clock),
                                 .timeZone = "Europe/Berlin",
                                 .warmUpModel = false});
}
std::unique_ptr<AssistantController> newController(const fakes::FakeModelServer& server,
                                                   const time::SystemClock& clock) {
  return newController(clientFor(server), clock);
}

// Search-and-show turns, a fresh conversation every kTurnsPerConversation turns.
void runSearchTurns(benchmark::State& state, const std::shared_ptr<ai::LlmClient>& llm) {
  const time::SystemClock clock;
  std::unique_ptr<AssistantController> controller;
  int turns = kTurnsPerConversation;
  for (auto _ : state) {
    if (turns == kTurnsPerConversation) {
      state.PauseTiming();
      controller = newController(llm, clock);
      turns = 0;
      state.ResumeTiming();
    }
    controller->send("show me the last 5 emails");
    controller->waitUntilIdle();
    ++turns;
  }
}

void SearchAndShowTurn(benchmark::State& state) {
  fakes::FakeModelServer server;
  server.addChatReply({.content = searchPlan(), .repeat = true});
  runSearchTurns(state, clientFor(server));
}
BENCHMARK(SearchAndShowTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

// A search-and-show turn that needs no model at all ("emails like 2" searches the senders of an
// earlier list), so all of its time is Velmora's.
void SameSendersTurnWithoutModel(benchmark::State& state) {
  fakes::FakeModelServer server;
  server.addChatReply({.content = searchPlan(), .repeat = true});
  const time::SystemClock clock;
  std::unique_ptr<AssistantController> controller;
  int turns = kTurnsPerConversation;
  for (auto _ : state) {
    if (turns == kTurnsPerConversation) {
      state.PauseTiming();
      controller = newController(server, clock);
      controller->send("show me the last 5 emails");
      controller->waitUntilIdle();
      turns = 0;
      state.ResumeTiming();
    }
    controller->send("emails like 2");
    controller->waitUntilIdle();
    ++turns;
  }
}
BENCHMARK(SameSendersTurnWithoutModel)->Unit(benchmark::kMillisecond)->UseRealTime();

// Answers the planner at once inside the process, so the whole turn is Velmora's own time.
class InstantPlanner final : public ai::LlmClient {
 public:
  std::string providerName() const override { return "ollama"; }
  std::string dataDestination() const override { return "user-own-server"; }
  Json generateStructured(const ai::StructuredRequest&) override { return searchPlan(); }
  ai::ConnectionStatus testConnection() override { return {true, "ok"}; }
};

void SearchAndShowTurnWithInstantModel(benchmark::State& state) {
  runSearchTurns(state, std::make_shared<InstantPlanner>());
}
BENCHMARK(SearchAndShowTurnWithInstantModel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The planner's model call alone: its instructions and the schema out, the plan back.
void PlannerRoundTrip(benchmark::State& state) {
  fakes::FakeModelServer server;
  server.addChatReply({.content = searchPlan(), .repeat = true});
  const auto client = clientFor(server);
  const ai::StructuredRequest request{
      {{"system", std::string(plannerInstructions())}, {"user", "show me the last 5 emails"}},
      plannerResponseSchema()};
  for (auto _ : state) benchmark::DoNotOptimize(client->generateStructured(request));
}
BENCHMARK(PlannerRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora
