/*
 * Exercises OllamaClient over real HTTP against a local fake model server. It covers the chat body
 * the client sends and how it retries on prose, HTTP errors and broken streams. It also covers how
 * the client reads streamed NDJSON while reporting progress, and how it sizes num_ctx from a
 * prompt estimate and the model's own context length. The fixture's client() aims each client at
 * the fixture's server unless a test sets another URL. client() also swaps sleeping for a
 * recorder, so backoff waits land in waits instead of delaying the run.
 */
#include "ai/ollama_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ai/context_window.hpp"
#include "ai/model_call.hpp"
#include "net/curl_http_client.hpp"
#include "tests/ai/answer_wait_check.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::ai {
namespace {

using fakes::FakeModelServer;
using fakes::ScriptedReply;
using Stage = ModelProgress::Stage;

// A streamed answer as Ollama sends it: one JSON object a line.
std::string ndjson(const std::vector<Json>& chunks) {
  std::string body;
  for (const Json& chunk : chunks) body += chunk.dump() + "\n";
  return body;
}

// One streamed chunk whose message carries the text in the named member, content or thinking, with
// done still false.
Json piece(const char* member, const std::string& text) {
  Json message = {{"role", "assistant"}, {"content", ""}};
  message[member] = text;
  return {{"model", "gpt-oss:20b"}, {"message", message}, {"done", false}};
}

// The final streamed line. promptEvalCount is how many prompt tokens the server says it read,
// which the client compares with the window.
Json doneLine(int promptEvalCount, int evalCount = 3, const char* reason = "stop") {
  return {{"model", "gpt-oss:20b"},
          {"message", {{"role", "assistant"}, {"content", ""}}},
          {"done", true},
          {"done_reason", reason},
          {"total_duration", 912000000},
          {"prompt_eval_count", promptEvalCount},
          {"prompt_eval_duration", 400000000},
          {"eval_count", evalCount},
          {"eval_duration", 500000000}};
}

// A user message of this many ASCII characters: a third as many tokens in the estimate.
StructuredRequest requestOfLength(std::size_t characters) {
  return {{{"user", std::string(characters, 'a')}}, Json{{"type", "object"}}};
}

// Runs the call and returns the cause of the ModelCallError it throws. A call that returns records
// a test failure and yields Unreachable, a cause no case here expects.
ModelCallError::Cause causeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ModelCallError& error) {
    return error.cause();
  }
  ADD_FAILURE() << "no ModelCallError";
  return ModelCallError::Cause::Unreachable;
}

class OllamaClientTest : public ::testing::Test {
 protected:
  // A default baseUrl means "use the fixture's server", so a test that sets one (a fresh server or
  // a closed port) keeps it. sleep is always replaced, so retry waits are recorded, not slept.
  OllamaClient client(OllamaOptions options = {}) {
    if (options.baseUrl == OllamaOptions{}.baseUrl) options.baseUrl = server.baseUrl();
    options.sleep = [this](std::chrono::milliseconds wait) { waits.push_back(wait.count()); };
    return OllamaClient(http, std::move(options));
  }

  static StructuredRequest request() {
    return {{{"system", "Plan."}, {"user", "show me the last 5 emails"}}, Json{{"type", "object"}}};
  }

  // Returns the message of any Error thrown, or "no failure", so tests compare the sentence a user
  // would see.
  std::string failureOf(OllamaClient& ollama, const StructuredRequest& sent = request()) {
    try {
      ollama.generateStructured(sent);
    } catch (const Error& error) {
      return error.what();
    }
    return "no failure";
  }

  // Reads num_ctx from every chat request the server has seen, in the order they came.
  std::vector<int> numCtxSent() const {
    std::vector<int> sent;
    for (const auto& chat : server.chatRequests()) {
      sent.push_back(chat.json["options"]["num_ctx"].get<int>());
    }
    return sent;
  }

  FakeModelServer server;
  std::shared_ptr<net::HttpClient> http = std::make_shared<net::CurlHttpClient>();
  // Each wait the client asked to sleep, in milliseconds, in order.
  std::vector<long long> waits;
};

TEST_F(OllamaClientTest, SendsTheChatBodyInOrderAndReturnsTheParsedReply) {
  server.addChatReply({.content = Json{{"steps", Json::array()}}});
  OllamaOptions options;
  // Extra trailing slashes on the base URL must not double up in the path, which is checked as
  // /api/chat below.
  options.baseUrl = server.baseUrl() + "//";
  options.thinking = "low";
  EXPECT_EQ(client(options).generateStructured(request()), (Json{{"steps", Json::array()}}));

  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/api/chat");
  // num_ctx 8192 is the ladder's lowest rung, enough for this short prompt plus 4096 for the
  // answer.
  const Json expected = Json::parse(R"({
    "model": "gpt-oss:20b",
    "messages": [{"role": "system", "content": "Plan."},
                 {"role": "user", "content": "show me the last 5 emails"}],
    "options": {"temperature": 0.0, "num_predict": 4096, "num_ctx": 8192},
    "think": "low",
    "stream": true,
    "format": {"type": "object"},
    "keep_alive": "30m"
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
    // Only gpt-oss models get think, and only when the setting is not off.
    EXPECT_EQ(ollamaReasoningEffort(model, setting), effort) << model << " " << setting;
  }
  server.addChatReply({.content = "{}"});
  client().generateStructured(request());
  // The default options send no think member.
  EXPECT_FALSE(server.chatRequests()[0].json.contains("think"));
}

TEST_F(OllamaClientTest, ProseRepliesMoveThroughTheThreeTemperatures) {
  // repeat keeps serving the same prose, so every attempt fails to parse.
  server.addChatReply({.content = "Sure! Here is your plan.", .repeat = true});
  auto ollama = client();
  EXPECT_EQ(
      failureOf(ollama),
      "Ollama returned non-JSON output (finished: stop, 42 tokens): Sure! Here is your plan.");
  std::vector<double> temperatures;
  for (const auto& sent : server.chatRequests()) {
    temperatures.push_back(sent.json["options"]["temperature"].get<double>());
  }
  // Three attempts in all, each at a higher temperature. The error names the last reply's finish
  // reason and token count.
  EXPECT_EQ(temperatures, (std::vector<double>{0.0, 0.3, 0.6}));
}

TEST_F(OllamaClientTest, ACutOffReplyIsRepairedWithoutASecondRequest) {
  // The reply stops inside an open string; the client closes the string and the object instead of
  // asking again.
  server.addChatReply({.content = R"({"summaryForUser":"Showing the last 5 emails)"});
  EXPECT_EQ(client().generateStructured(request()),
            (Json{{"summaryForUser", "Showing the last 5 emails"}}));
  EXPECT_EQ(server.chatRequests().size(), 1u);
}

TEST_F(OllamaClientTest, ALongUnparseableReplyIsShownAsHeadAndTail) {
  // 1000 characters in all. The message keeps the first 200 and the last 100 around " ... " and
  // drops the 700 between.
  const std::string text = std::string(200, 'a') + std::string(700, 'b') + std::string(100, 'c');
  server.addChatReply({.content = text, .doneReason = "length", .evalCount = 4096, .repeat = true});
  auto ollama = client();
  EXPECT_EQ(failureOf(ollama), "Ollama returned non-JSON output (finished: length, 4096 tokens): " +
                                   std::string(200, 'a') + " ... " + std::string(100, 'c'));
}

TEST_F(OllamaClientTest, ErrorStatusesEndTheCallAfterTheTransportRetries) {
  // A 404 is not retried: one request.
  server.addChatReply({.status = 404, .rawBody = R"({"error":"model not found"})"});
  auto ollama = client();
  EXPECT_EQ(failureOf(ollama), R"(Ollama request failed (404): {"error":"model not found"})");
  EXPECT_EQ(server.chatRequests().size(), 1u);

  server.addChatReply({.status = 500, .rawBody = "overloaded", .repeat = true});
  EXPECT_EQ(failureOf(ollama), "Ollama request failed (500): overloaded");
  // The 500 repeats, so three HTTP attempts are made, with waits of 1000 then 2000 ms between
  // them. The count of 4 includes the earlier 404 request.
  EXPECT_EQ(server.chatRequests().size(), 4u);  // three HTTP attempts, no new temperature
  EXPECT_EQ(waits, (std::vector<long long>{1000, 2000}));
}

TEST_F(OllamaClientTest, BadBodiesEndAsSentences) {
  // An HTML page, bytes that are not valid UTF-8, and a JSON array where an object is expected.
  // Each is served three times, so retries meet the same body.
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
    // Only the shape is checked: the sentence starts with the provider and either ends in a full
    // stop or carries a colon before its detail.
    EXPECT_TRUE(failure.ends_with(".") || failure.find(':') != std::string::npos) << failure;
  }
}

TEST_F(OllamaClientTest, DeeplyNestedJsonIsRefusedNotWalked) {
  // 100000 levels of nested arrays, which the client must refuse rather than descend through.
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
  // testConnection wraps the same reach failure in a sentence of its own.
  EXPECT_TRUE(status.detail.starts_with("Could not reach the server: Could not reach localhost:"));
}

TEST_F(OllamaClientTest, ConnectionTestNamesTheModelOrWhatIsInstalled) {
  struct Case {
    std::vector<std::string> installed;
    std::string model;
    ConnectionStatus expected;
  };
  // Installed names are listed sorted, with upper-case Alpha ahead of beta and zeta. An empty list
  // reads "none".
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
  // Ten models: the first eight are named and the other two are counted.
  server.setModels({"m01", "m02", "m03", "m04", "m05", "m06", "m07", "m08", "m09", "m10"});
  EXPECT_EQ(client().testConnection().detail,
            "Connected, but model \"gpt-oss:20b\" is not installed. Installed: m01, m02, m03, m04, "
            "m05, m06, m07, m08 and 2 more.");
  // A failing model list puts its HTTP status in listModels' detail.
  server.setModelListReply({.status = 503});
  EXPECT_EQ(client().listModels().detail, "Server responded with status 503.");
}

TEST_F(OllamaClientTest, AModelListThatCannotBeReadSaysSo) {
  const std::string port = std::to_string(server.port());
  // The 2 MB body is over the 1 MB limit named in the sentence, which gives the server's host and
  // port.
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
  // Each kind of failure maps to its own cause; the 17 MB body is too large for the client to
  // read.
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

TEST_F(OllamaClientTest, AStreamedAnswerIsAssembledWhileItsProgressIsTold) {
  // Two thinking pieces, then the answer's JSON split over three content pieces, then the final
  // line.
  const std::string streamed =
      ndjson({piece("thinking", "The person wants"), piece("thinking", " their mail."),
              piece("content", "{\"ste"), piece("content", "ps\": "), piece("content", "[]}"),
              doneLine(120)});
  // A body that is one JSON object, from a server that does not stream, reads the same.
  const std::string whole = R"({
    "model": "gpt-oss:20b",
    "message": {"role": "assistant", "content": "{\"steps\": []}"},
    "done": true, "done_reason": "stop", "eval_count": 3
  })";
  struct Case {
    const char* name;
    std::string body;
    std::vector<ModelProgress> progress;
  };
  // Progress starts with Reading at 0, then each thinking or content piece raises its stage's
  // count by one; the done line adds nothing. A non-streamed body gives a single Writing step.
  const std::vector<Case> cases = {
      {"streamed, a byte at a time",
       streamed,
       {{Stage::Reading, 0},
        {Stage::Thinking, 1},
        {Stage::Thinking, 2},
        {Stage::Writing, 1},
        {Stage::Writing, 2},
        {Stage::Writing, 3}}},
      {"one JSON object", whole, {{Stage::Reading, 0}, {Stage::Writing, 1}}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    // dripInterval sends the body slowly, so pieces arrive in separate reads.
    server.addChatReply({.rawBody = entry.body, .dripInterval = std::chrono::milliseconds(1)});
    std::vector<ModelProgress> told;
    StructuredRequest sent = request();
    sent.onProgress = [&told](const ModelProgress& progress) { told.push_back(progress); };
    EXPECT_EQ(client().generateStructured(sent), (Json{{"steps", Json::array()}}));
    EXPECT_EQ(told, entry.progress);
  }
}

TEST_F(OllamaClientTest, AnErrorInTheStreamEndsTheCallWithIt) {
  // An error object after partial content ends the stream. It is reported with the HTTP status 200
  // and not retried.
  server.addChatReply({.rawBody = ndjson({piece("content", "{\"steps\""),
                                          {{"error", "model runner has unexpectedly stopped"}}})});
  auto ollama = client();
  EXPECT_EQ(failureOf(ollama),
            "Ollama request failed (200): model runner has unexpectedly stopped");
  EXPECT_EQ(server.chatRequests().size(), 1u);
}

TEST(ContextWindow, TheEstimateCountsCharactersAndTheLadderDoubles) {
  const std::vector<std::pair<std::vector<ChatMessage>, int>> estimates = {
      {{{"user", "abcdefg"}}, 3 + 8},                     // ASCII: a third, rounded up
      {{{"user", "Grüße"}}, 1 + 2 + 8},                   // "Gre" and two others
      {{{"system", "日本語"}, {"user", ""}}, 3 + 8 + 8},  // each message's markers
  };
  for (const auto& [messages, tokens] : estimates) {
    EXPECT_EQ(estimatePromptTokens(messages), tokens) << messages[0].content;
  }
  // Rungs double from 8192. A count one above a rung moves to the next, so 40000 needs 65536.
  const std::vector<std::pair<int, int>> rungs = {
      {1, 8192}, {8192, 8192}, {8193, 16384}, {40000, 65536}};
  for (const auto& [tokens, rung] : rungs) EXPECT_EQ(contextLadderRung(tokens), rung) << tokens;
}

// A changed num_ctx makes the server reload the model, so a small request after a large one keeps
// the larger window.
TEST_F(OllamaClientTest, TheWindowHoldsThePromptAndNeverShrinks) {
  server.addChatReply({.content = "{}", .repeat = true});
  auto ollama = client();
  ollama.generateStructured(request());
  ollama.generateStructured(requestOfLength(30000));  // 10,008 tokens and 4,096 for the answer
  ollama.generateStructured(request());
  client().generateStructured(request());  // another client starts afresh
  // 16384 holds 10,008 prompt tokens plus 4,096 for the answer (14,104). The third call keeps
  // 16384 although its prompt would fit in 8192.
  EXPECT_EQ(numCtxSent(), (std::vector<int>{8192, 16384, 16384, 8192}));
}

TEST_F(OllamaClientTest, TheModelsOwnLimitCapsTheWindowAndRefusesWhatCannotFit) {
  // The model reports a context length of 12000, below the 16384 rung this prompt would otherwise
  // get.
  server.setModelInfo(Json{{"general.architecture", "llama"}, {"llama.context_length", 12000}});
  server.addChatReply({.content = "{}", .repeat = true});
  auto ollama = client();
  ollama.generateStructured(requestOfLength(27000));  // 9,008 tokens leave 2,992 for the answer
  ASSERT_EQ(server.chatRequests().size(), 1u);
  // The window is capped at 12000, and num_predict shrinks to what the prompt leaves: 12000 − 9008
  // = 2992.
  EXPECT_EQ(server.chatRequests()[0].json["options"],
            (Json{{"temperature", 0.0}, {"num_predict", 2992}, {"num_ctx", 12000}}));

  // The needed 12032 is the prompt's 11,008 plus 1,024. That is more than the 12000 the model
  // holds, so nothing is sent.
  EXPECT_EQ(failureOf(ollama, requestOfLength(33000)),  // 11,008 tokens leave 992
            "The prompt did not fit your model's context window: it needs about 12032 tokens and "
            "\"gpt-oss:20b\" holds 12000. Choose a model with a larger context window.");
  EXPECT_EQ(causeOf([&] { ollama.generateStructured(requestOfLength(33000)); }),
            ModelCallError::Cause::ContextOverflow);
  // Neither refused call reached the chat endpoint.
  EXPECT_EQ(server.chatRequests().size(), 1u);

  std::vector<Json> shown;
  for (const auto& sent : server.requests()) {
    if (sent.path == "/api/show") shown.push_back(sent.json);
  }
  // The model's details are fetched once and reused for the later calls of the same client.
  EXPECT_EQ(shown, (std::vector<Json>{{{"model", "gpt-oss:20b"}}}));  // asked once
}

// A server that cut the prompt from the front answers without the instructions; a small count
// only means the rest came from its cache.
TEST_F(OllamaClientTest, AFullWindowFailsButASmallPromptCountIsNoCut) {
  // The server reports reading 8192 prompt tokens, exactly the whole window for this short prompt.
  server.addChatReply(
      {.rawBody = ndjson({piece("content", "{}"), doneLine(8192)}), .repeat = true});
  auto ollama = client();
  EXPECT_EQ(failureOf(ollama),
            "The prompt did not fit your model's context window: the server read only 8192 tokens, "
            "as many as the window holds, and dropped the start of the prompt. Choose a model with "
            "a larger context window.");
  EXPECT_EQ(causeOf([&] { ollama.generateStructured(request()); }),
            ModelCallError::Cause::ContextOverflow);
  EXPECT_EQ(server.chatRequests().size(), 2u);  // one each, no other temperature

  FakeModelServer cached;
  // 12 tokens read is well under the window, so the count is taken as a cached prompt and the
  // answer is returned.
  cached.addChatReply({.rawBody = ndjson({piece("content", "{}"), doneLine(12)})});
  OllamaOptions options;
  options.baseUrl = cached.baseUrl();
  EXPECT_EQ(client(options).generateStructured(request()), Json::object());
}

TEST_F(OllamaClientTest, TheModelMayBeSilentUntilItsWaitEndsButNoLonger) {
  // The shared check sets its own stall and answer waits; client() keeps them while setting the
  // URL and the sleep recorder.
  checkTheWaitForTheAnswer<OllamaOptions>(
      server, [this](OllamaOptions options) { return client(options); });
}

TEST_F(OllamaClientTest, AnAnswerThatBreaksOffIsAskedForOnceMore) {
  const std::string body = ndjson({piece("content", "{\"steps\": []}"), doneLine(40)});
  // closeMidReply drops the connection partway through the body; the second scripted reply then
  // answers in full.
  server.addChatReply({.rawBody = body, .closeMidReply = true});
  server.addChatReply({.rawBody = body});
  EXPECT_EQ(client().generateStructured(request()), (Json{{"steps", Json::array()}}));
  EXPECT_EQ(server.chatRequests().size(), 2u);

  FakeModelServer breaking;
  breaking.addChatReply({.rawBody = body, .closeMidReply = true, .repeat = true});
  OllamaOptions options;
  options.baseUrl = breaking.baseUrl();
  auto ollama = client(options);
  const std::string failure = failureOf(ollama);
  EXPECT_TRUE(
      failure.starts_with("The AI server stopped in the middle of its answer twice, so I "
                          "stopped asking. The last time: 127.0.0.1:"))
      << failure;
  EXPECT_EQ(breaking.chatRequests().size(), 2u);
  // One 1000 ms wait comes from each part: before the resend that succeeded, and before the resend
  // that broke again.
  EXPECT_EQ(waits, (std::vector<long long>{1000, 1000}));
}

TEST_F(OllamaClientTest, ACancelEndsAStreamingAnswerAtOnce) {
  std::vector<Json> chunks;
  // A thousand single-space pieces dripped 5 ms apart keep the answer streaming long enough to
  // cancel midway.
  for (int i = 0; i < 1000; ++i) chunks.push_back(piece("content", " "));
  server.addChatReply({.rawBody = ndjson(chunks), .dripInterval = std::chrono::milliseconds(5)});
  StructuredRequest sent = request();
  sent.cancellation = std::make_shared<net::Cancellation>();
  std::atomic<bool> writing = false;
  sent.onProgress = [&writing](const ModelProgress& progress) {
    if (progress.stage == Stage::Writing) writing = true;
  };
  // Cancels once the first Writing progress arrives. The stop token lets the jthread's destructor
  // end the loop if the call returns first.
  std::jthread canceller([&writing, cancellation = sent.cancellation](std::stop_token stop) {
    while (!writing && !stop.stop_requested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cancellation->cancel();
  });
  auto ollama = client();
  EXPECT_EQ(causeOf([&] { ollama.generateStructured(sent); }), ModelCallError::Cause::Cancelled);
  // The cancel ends the call with Cancelled and sends no new request.
  EXPECT_EQ(server.chatRequests().size(), 1u);
}

// The warm-up has the server read the prompt with the very options a call would use.
TEST_F(OllamaClientTest, AWarmUpSendsTheCallsBodyForAOneTokenAnswer) {
  // The warm-up's reply is a single token cut off by length, which warmUp does not treat as a
  // failure.
  server.addChatReply({.rawBody = ndjson({piece("content", "Sure"), doneLine(9000, 1, "length")})});
  server.addChatReply({.content = "{}"});
  auto ollama = client();
  ollama.warmUp(requestOfLength(30000));
  ollama.generateStructured(requestOfLength(30000));
  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].json["options"],
            (Json{{"temperature", 0.0}, {"num_predict", 1}, {"num_ctx", 16384}}));
  Json warmUpBody = sent[0].json;
  warmUpBody["options"]["num_predict"] = 4096;
  // Apart from num_predict, the two request bodies are identical.
  EXPECT_EQ(warmUpBody, sent[1].json);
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
