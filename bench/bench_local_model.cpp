// Planning requests on a person's own model server at CPU speed (reads 25 tokens/s, writes 8,
// loads in 10 s), the fake's realistic mode running 50 times faster than the wall clock. Every
// figure is in the server's own time, taken from what it reports for each request, so the
// scale does not change it.
//
// FirstRequestAfterWarmUp: the first request once the start-up warm-up is over, against the
// ideal for that server: reading only the turn's own part of the prompt and writing the
// answer (goal: within 1.3 times). FirstRequestWithoutWarmUp: the same without the warm-up.
// PlanningAfterSummary: a planning request right after a summary displaced the instructions
// from the server's one-prompt cache, at once (it waits for the warm-up that reads them again)
// and after the person read the summary for a minute.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "ai/ollama_client.hpp"
#include "core/conversation/assistant_controller.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora {
namespace {

constexpr double kTimeScale = 50;

struct Setup {
  fakes::FakeModelServer server{[] {
    fakes::RealisticOptions options = fakes::RealisticOptions::cpu();
    options.timeScale = kTimeScale;
    return options;
  }()};
  time::SystemClock clock;
  std::unique_ptr<AssistantController> controller;

  explicit Setup(bool warmUp) {
    server.setModels({"gpt-oss:20b"});
    server.addChatReply(
        {.content = Json::parse(
             R"({"summaryForUser":"Here are your 5 latest emails.","steps":[{"type":"search_emails","stepId":"s1","query":{"limit":5}}]})"),
         .match = "latest 5"});
    server.addChatReply(
        {.content = Json::parse(
             R"({"summaryForUser":"I'll summarize them.","steps":[{"type":"summarize_emails","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t1-s1"}}]})"),
         .match = "summarize these"});
    server.addChatReply(
        {.content = Json{{"overallSummary", std::string(1000, 'x')}, {"emails", Json::array()}},
         .match = "\"emails\""});
    server.addChatReply(
        {.content = Json::parse(
             R"({"summaryForUser":"Here is the second one.","steps":[{"type":"show_emails","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":[2]}}}]})"),
         .match = "second one"});
    controller = std::make_unique<AssistantController>(AssistantControllerOptions{
        .llm = std::make_shared<ai::OllamaClient>(std::make_shared<net::CurlHttpClient>(),
                                                  ai::OllamaOptions{.baseUrl = server.baseUrl()}),
        .mailProvider = std::make_shared<DemoMailbox>(clock),
        .timeZone = "Europe/Berlin",
        .warmUpModel = warmUp});
    controller->initialize();
    if (warmUp) waitForWarmUps(1);
  }

  int warmUps() const {
    int count = 0;
    for (const auto& served : server.served()) count += served.userText.empty() ? 1 : 0;
    return count;
  }
  void waitForWarmUps(int count) const {
    while (warmUps() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // The request of this turn as the server saw it.
  fakes::ServedChat turn(const std::string& text) {
    controller->send(text);
    while (controller->getSnapshot()->busy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const auto& served : server.served()) {
      if (served.userText == text) return served;
    }
    return {};
  }

  // From arrival to the last token, in the server's time: the wait in line, loading, reading
  // and writing.
  static double seconds(const fakes::ServedChat& served) {
    return served.waitedMilliseconds * kTimeScale / 1000 + served.simulatedMilliseconds / 1000;
  }
  // Reading only what follows the instructions and writing the answer.
  static double idealSeconds(const fakes::ServedChat& served, int instructionTokens) {
    const auto cpu = fakes::RealisticOptions::cpu();
    return (served.promptTokens - instructionTokens) / cpu.readTokensPerSecond +
           served.answerTokens / cpu.writeTokensPerSecond;
  }
  int instructionTokens() const {
    for (const auto& served : server.served()) {
      if (served.userText.empty()) return served.promptTokens;
    }
    return 0;
  }
};

void report(benchmark::State& state, const fakes::ServedChat& served, double ideal) {
  state.SetIterationTime(Setup::seconds(served));
  state.counters["server_s"] = Setup::seconds(served);
  state.counters["ideal_s"] = ideal;
  state.counters["x_ideal"] = Setup::seconds(served) / ideal;
  state.counters["tokens_read"] = served.readTokens;
  state.counters["prompt_tokens"] = served.promptTokens;
}

void FirstRequestAfterWarmUp(benchmark::State& state) {
  for (auto _ : state) {
    Setup setup(true);
    const auto served = setup.turn("show me the latest 5 emails");
    report(state, served, Setup::idealSeconds(served, setup.instructionTokens()));
  }
}
BENCHMARK(FirstRequestAfterWarmUp)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void FirstRequestWithoutWarmUp(benchmark::State& state) {
  for (auto _ : state) {
    Setup setup(false);
    const auto served = setup.turn("show me the latest 5 emails");
    // The instructions are the same whatever the server read before.
    Setup warmed(true);
    report(state, served, Setup::idealSeconds(served, warmed.instructionTokens()));
  }
}
BENCHMARK(FirstRequestWithoutWarmUp)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// range(0): seconds of the server's time the person reads the summary before the next request.
void PlanningAfterSummary(benchmark::State& state) {
  for (auto _ : state) {
    Setup setup(true);
    setup.turn("show me the latest 5 emails");
    setup.turn("summarize these");
    std::this_thread::sleep_for(
        std::chrono::milliseconds(static_cast<long>(state.range(0) * 1000 / kTimeScale)));
    const auto served = setup.turn("show me the second one");
    report(state, served, Setup::idealSeconds(served, setup.instructionTokens()));
  }
}
BENCHMARK(PlanningAfterSummary)
    ->Arg(0)
    ->Arg(240)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
