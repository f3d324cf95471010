#include "ai/ollama_client.hpp"

#include <gtest/gtest.h>

#include "ai/model_call.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::ai {
namespace {

using fakes::FakeModelServer;
using fakes::ScriptedReply;

class OllamaClientTest : public ::testing::Test {
 protected:
  OllamaClient client(OllamaOptions options = {}) {
    if (options.baseUrl == OllamaOptions{}.baseUrl) options.baseUrl = server.baseUrl();
    options.sleep = [this](std::chrono::milliseconds wait) { waits.push_back(wait.count()); };
    return OllamaClient(http, std::move(options));
  }

  static StructuredRequest request() {
    return {{{"system", "Plan."}, {"user", "show me the last 5 emails"}}, Json{{"type", "object"}}};
  }

  std::string failureOf(OllamaClient& ollama) {
    try {
      ollama.generateStructured(request());
    } catch (const Error& error) {
      return error.what();
    }
    return "no failure";
  }

  FakeModelServer server;
  std::shared_ptr<net::HttpClient> http = std::make_shared<net::CurlHttpClient>();
  std::vector<long long> waits;
};

TEST_F(OllamaClientTest, SendsTheChatBodyInOrderAndReturnsTheParsedReply) {
  server.addChatReply({.content = Json{{"steps", Json::array()}}});
  OllamaOptions options;
  options.baseUrl = server.baseUrl() + "//";
  options.thinking = "low";
  EXPECT_EQ(client(options).generateStructured(request()), (Json{{"steps", Json::array()}}));

  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/api/chat");
  const Json expected = Json::parse(R"({
    "model": "gpt-oss:20b",
    "messages": [{"role": "system", "content": "Plan."},
                 {"role": "user", "content": "show me the last 5 emails"}],
    "options": {"temperature": 0.0, "num_predict": 4096},
    "think": "low",
    "stream": false,
    "format": {"type": "object"}
  })");
  EXPECT_EQ(sent[0].json.dump(), expected.dump());
}

TEST_F(OllamaClientTest, SendsThinkOnlyForGptOssModelsWithTheSettingOn) {
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
      {"gpt-oss:20b", "low", "low"},
      {"gpt-oss:120b", "high", "high"},
      {"gpt-oss:20b", "off", std::nullopt},
      {"llama3.1:8b", "medium", std::nullopt}};
  for (const auto& [model, setting, effort] : cases) {
    EXPECT_EQ(ollamaReasoningEffort(model, setting), effort) << model << " " << setting;
  }
  server.addChatReply({.content = "{}"});
  client().generateStructured(request());
  EXPECT_FALSE(server.chatRequests()[0].json.contains("think"));
}

TEST_F(OllamaClientTest, ProseRepliesMoveThroughTheThreeTemperatures) {
  server.addChatReply({.content = "Sure! Here is your plan.", .repeat = true});
  auto ollama = client();
  EXPECT_EQ(
      failureOf(ollama),
      "Ollama returned non-JSON output (finished: stop, 42 tokens): Sure! Here is your plan.");
  std::vector<double> temperatures;
  for (const auto& sent : server.chatRequests()) {
    temperatures.push_back(sent.json["options"]["temperature"].get<double>());
  }
  EXPECT_EQ(temperatures, (std::vector<double>{0.0, 0.3, 0.6}));
}

TEST_F(OllamaClientTest, ACutOffReplyIsRepairedWithoutASecondRequest) {
  server.addChatReply({.content = R"({"summaryForUser":"Showing the last 5 emails)"});
  EXPECT_EQ(client().generateStructured(request()),
            (Json{{"summaryForUser", "Showing the last 5 emails"}}));
  EXPECT_EQ(server.chatRequests().size(), 1u);
}

TEST_F(OllamaClientTest, ALongUnparseableReplyIsShownAsHeadAndTail) {
  const std::string text = std::string(200, 'a') + std::string(700, 'b') + std::string(100, 'c');
  server.addChatReply({.content = text, .doneReason = "length", .evalCount = 4096, .repeat = true});
  auto ollama = client();
  EXPECT_EQ(failureOf(ollama), "Ollama returned non-JSON output (finished: length, 4096 tokens): " +
                                   std::string(200, 'a') + " ... " + std::string(100, 'c'));
}

TEST_F(OllamaClientTest, ErrorStatusesEndTheCallAfterTheTransportRetries) {
  server.addChatReply({.status = 404, .rawBody = R"({"error":"model not found"})"});
  auto ollama = client();
  EXPECT_EQ(failureOf(ollama), R"(Ollama request failed (404): {"error":"model not found"})");
  EXPECT_EQ(server.chatRequests().size(), 1u);

  server.addChatReply({.status = 500, .rawBody = "overloaded", .repeat = true});
  EXPECT_EQ(failureOf(ollama), "Ollama request failed (500): overloaded");
  EXPECT_EQ(server.chatRequests().size(), 4u);  // three HTTP attempts, no new temperature
  EXPECT_EQ(waits, (std::vector<long long>{1000, 2000}));
}

TEST_F(OllamaClientTest, BadBodiesEndAsSentences) {
  const std::vector<ScriptedReply> replies = {
      {.rawBody = "<html><body>502 Bad Gateway</body></html>"},
      {.rawBody = "\xFF\xFE not json"},
      {.rawBody = "[]"},
  };
  for (const ScriptedReply& reply : replies) {
    FakeModelServer fresh;
    for (int i = 0; i < 3; ++i) fresh.addChatReply(reply);
    OllamaOptions options;
    options.baseUrl = fresh.baseUrl();
    auto ollama = client(options);
    const std::string failure = failureOf(ollama);
    EXPECT_TRUE(failure.starts_with("Ollama ")) << failure;
    EXPECT_TRUE(failure.ends_with(".") || failure.find(':') != std::string::npos) << failure;
  }
}

TEST_F(OllamaClientTest, DeeplyNestedJsonIsRefusedNotWalked) {
  server.addChatReply({.content = std::string(100000, '[') + std::string(100000, ']')});
  auto ollama = client();
  EXPECT_EQ(failureOf(ollama), "Ollama returned JSON nested too deeply to use.");
}

TEST_F(OllamaClientTest, AnUnreachableServerFailsWithItsHostAndPort) {
  int closedPort = 0;
  { closedPort = FakeModelServer().port(); }
  OllamaOptions options;
  options.baseUrl = "http://localhost:" + std::to_string(closedPort);
  auto ollama = client(options);
  EXPECT_TRUE(failureOf(ollama).starts_with(
      "Could not reach localhost:" + std::to_string(closedPort) + ": "));
  const ConnectionStatus status = ollama.testConnection();
  EXPECT_FALSE(status.ok);
  EXPECT_TRUE(status.detail.starts_with("Could not reach the server: Could not reach localhost:"));
}

TEST_F(OllamaClientTest, ConnectionTestNamesTheModelOrWhatIsInstalled) {
  struct Case {
    std::vector<std::string> installed;
    std::string model;
    ConnectionStatus expected;
  };
  const std::vector<Case> cases = {
      {{"gpt-oss:20b", "llama3.1:8b"},
       "gpt-oss:20b",
       {true, "Connected. Model \"gpt-oss:20b\" is available."}},
      {{"mistral:latest"},
       "mistral",
       {false, "Connected, but model \"mistral\" is not installed. Installed: mistral:latest."}},
      {{"zeta:1b", "Alpha:7b", "beta:3b"},
       "x",
       {false,
        "Connected, but model \"x\" is not installed. Installed: Alpha:7b, beta:3b, zeta:1b."}},
      {{}, "x", {false, "Connected, but model \"x\" is not installed. Installed: none."}},
  };
  for (const auto& c : cases) {
    server.setModels(c.installed);
    OllamaOptions options;
    options.model = c.model;
    const ConnectionStatus status = client(options).testConnection();
    EXPECT_EQ(status.ok, c.expected.ok);
    EXPECT_EQ(status.detail, c.expected.detail);
  }
  server.setModels({"m01", "m02", "m03", "m04", "m05", "m06", "m07", "m08", "m09", "m10"});
  EXPECT_EQ(client().testConnection().detail,
            "Connected, but model \"gpt-oss:20b\" is not installed. Installed: m01, m02, m03, m04, "
            "m05, m06, m07, m08 and 2 more.");
  server.setModelListReply({.status = 503});
  EXPECT_EQ(client().listModels().detail, "Server responded with status 503.");
}

TEST_F(OllamaClientTest, AModelListThatCannotBeReadSaysSo) {
  const std::string port = std::to_string(server.port());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<html><body>Welcome to nginx!</body></html>",
       "The server answered, but not with a list of models it could read."},
      {R"({"models": "none"})",
       "The server answered, but not with a list of models it could read."},
      {R"({"models": [)" + std::string(2 * 1024 * 1024, ' ') + "]}",
       "127.0.0.1:" + port + " sent an answer larger than 1 MB, so it was not read."},
  };
  for (const auto& [body, detail] : cases) {
    server.setModelListReply({.rawBody = body});
    const ConnectionStatus status = client().testConnection();
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.detail, detail);
  }
}

TEST_F(OllamaClientTest, FailedCallsSayWhatFailed) {
  using Cause = ModelCallError::Cause;
  const std::vector<std::pair<ScriptedReply, Cause>> cases = {
      {{.status = 500, .rawBody = "overloaded", .repeat = true}, Cause::ErrorStatus},
      {{.rawBody = "<html>gateway</html>", .repeat = true}, Cause::UnreadableReply},
      {{.rawBody = std::string(17 * 1024 * 1024, ' '), .repeat = true}, Cause::TooLarge},
  };
  for (const auto& [reply, cause] : cases) {
    FakeModelServer fresh;
    fresh.addChatReply(reply);
    OllamaOptions options;
    options.baseUrl = fresh.baseUrl();
    auto ollama = client(options);
    try {
      ollama.generateStructured({{{"user", "hi"}}, Json::object()});
      ADD_FAILURE() << "no failure";
    } catch (const ModelCallError& error) {
      EXPECT_EQ(error.cause(), cause) << error.what();
    }
  }
}

TEST(IsInsecureRemoteUrl, WarnsOnlyForPlainHttpBeyondThisNetwork) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://models.example.com:11434", true},
      {"http://172.32.0.1:11434", true},
      {"http://172.31.0.1:11434", false},
      {"http://172.16.4.2", false},
      {"http://gpu-box.local:11434", false},
      {"http://localhost:11434", false},
      {"http://127.0.0.1:11434", false},
      {"http://[::1]:11434", false},
      {"http://10.1.2.3", false},
      {"http://192.168.1.20:11434", false},
      {"https://models.example.com", false},
      {"not a url", false},
  };
  for (const auto& [url, insecure] : cases) EXPECT_EQ(isInsecureRemoteUrl(url), insecure) << url;
}

}  // namespace
}  // namespace velmora::ai
