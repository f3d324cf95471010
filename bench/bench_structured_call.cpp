// End-to-end cost of model calls against a loopback fake server: the overhead Velmora adds to
// one structured call, and how close two-at-a-time calls come to the ideal wall time.
#include <benchmark/benchmark.h>

#include "ai/call_structured.hpp"
#include "ai/ollama_client.hpp"
#include "base/parallel_map.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora {
namespace {

const schema::Schema& replySchema() {
  static const schema::Schema schema = schema::object({
      {"summary", schema::string().min(1)},
      {"ids", schema::array(schema::string())},
  });
  return schema;
}

ai::OllamaClient clientFor(const fakes::FakeModelServer& server) {
  return ai::OllamaClient(std::make_shared<net::CurlHttpClient>(),
                          ai::OllamaOptions{.baseUrl = server.baseUrl()});
}

void StructuredCallOverhead(benchmark::State& state) {
  fakes::FakeModelServer server;
  server.addChatReply({.content = Json{{"summary", "Two invoices"}, {"ids", {"demo-1", "demo-2"}}},
                       .repeat = true});
  ai::OllamaClient ollama = clientFor(server);
  const std::vector<ai::ChatMessage> messages = {{"system", "Summarize."}, {"user", "[emails]"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ai::callStructured(ollama, messages, replySchema()));
  }
}
BENCHMARK(StructuredCallOverhead)->Unit(benchmark::kMillisecond);

// Ten calls, two at a time, each answered after 100 ms: ideally 500 ms.
void TwoAtATimeWallTime(benchmark::State& state) {
  fakes::FakeModelServer server;
  server.addChatReply({.content = Json{{"summary", "ok"}, {"ids", Json::array()}},
                       .delay = std::chrono::milliseconds(100),
                       .repeat = true});
  ai::OllamaClient ollama = clientFor(server);
  const std::vector<int> calls(10, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(mapWithLimit(calls, 2, [&](int, std::size_t) {
      return ai::callStructured(ollama, {{"user", "[emails]"}}, replySchema());
    }));
  }
}
BENCHMARK(TwoAtATimeWallTime)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace velmora
