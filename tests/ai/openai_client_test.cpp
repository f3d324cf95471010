/*
 * Exercises OpenAiClient against a local fake server. It covers the chat completion body and
 * bearer key, and dropping temperature for models that fix it or servers that reject it. It also
 * covers a sentence for each error status, retries that honour Retry-After, the managed service's
 * limit codes, repair of cut-off JSON, and assembly of server-sent event streams with progress.
 * The fixture's client() fills in a key, a /v1/ base URL on the fixture's server and a sleep
 * recorder, each only where the test left it unset; managed() builds a managed-service client on
 * top of it. Model listing and the connection test read the same server's model list.
 */
#include "ai/openai_client.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "net/curl_http_client.hpp"
#include "tests/ai/answer_wait_check.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::ai {
namespace {

using fakes::FakeModelServer;
using fakes::ScriptedReply;

constexpr const char* kKey = "sk-test-0123456789abcdefghij";

// A streamed answer as server-sent events; a text is sent as it stands ("[DONE]").
std::string sse(const std::vector<Json>& events) {
  std::string body;
  for (const Json& event : events) {
    body += "data: " + (event.is_string() ? event.get<std::string>() : event.dump()) + "\n\n";
  }
  return body;
}

// One streamed chunk carrying the given delta members, with no finish reason yet.
Json delta(const Json& members) {
  return {
      {"id", "chatcmpl-1"},
      {"object", "chat.completion.chunk"},
      {"choices", Json::array({{{"index", 0}, {"delta", members}, {"finish_reason", nullptr}}})}};
}

// An error body in the shape the client reads. code is added only when given; the managed-service
// limit checks depend on it.
ScriptedReply errorReply(int status, const std::string& message, const std::string& code = "") {
  Json error = {{"message", message}, {"type", "invalid_request_error"}};
  if (!code.empty()) error["code"] = code;
  return {.status = status, .rawBody = Json{{"error", error}}.dump()};
}

class OpenAiClientTest : public ::testing::Test {
 protected:
  OpenAiClient client(OpenAiOptions options = {}) {
    // An empty key or an unset baseUrl means the fixture's defaults. baseUrl is optional, so
    // nullopt, not an empty string, marks it unset.
    if (options.apiKey.empty()) options.apiKey = kKey;
    if (!options.baseUrl) options.baseUrl = server.baseUrl() + "/v1/";
    options.sleep = [this](std::chrono::milliseconds wait) { waits.push_back(wait.count()); };
    return OpenAiClient(http, std::move(options));
  }

  OpenAiClient managed() {
    OpenAiOptions options;
    options.apiKey = "vma_abcdefghijklmnopqrstuvwxyz";
    options.model = "auto";
    options.dataDestination = "managed-service";
    options.managedService = true;
    return client(options);
  }

  static StructuredRequest request() {
    return {{{"system", "Plan."}, {"user", "show me the last 5 emails"}}, Json{{"type", "object"}}};
  }

  static std::string failureOf(OpenAiClient& openAi) {
    try {
      openAi.generateStructured(request());
    } catch (const Error& error) {
      return error.what();
    }
    return "no failure";
  }

  FakeModelServer server;
  std::shared_ptr<net::HttpClient> http = std::make_shared<net::CurlHttpClient>();
  std::vector<long long> waits;
};

TEST_F(OpenAiClientTest, SendsTheChatBodyWithTheKeyAndReturnsTheParsedReply) {
  server.addChatReply({.content = Json{{"steps", Json::array()}}});
  EXPECT_EQ(client().generateStructured(request()), (Json{{"steps", Json::array()}}));

  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 1u);
  // The /v1/ base plus chat/completions gives this path with no doubled slash.
  EXPECT_EQ(sent[0].path, "/v1/chat/completions");
  EXPECT_EQ(sent[0].authorization, std::string("Bearer ") + kKey);
  // gpt-4o-mini is the default model. include_usage asks the stream to end with an event carrying
  // token counts.
  const Json expected = Json::parse(R"({
    "model": "gpt-4o-mini",
    "messages": [{"role": "system", "content": "Plan."},
                 {"role": "user", "content": "show me the last 5 emails"}],
    "temperature": 0.0,
    "response_format": {"type": "json_schema",
                        "json_schema": {"name": "structured_output", "schema": {"type": "object"},
                                        "strict": false}},
    "stream": true,
    "stream_options": {"include_usage": true}
  })");
  EXPECT_EQ(sent[0].json.dump(), expected.dump());
}

TEST_F(OpenAiClientTest, ModelsThatFixTheirTemperatureGetNone) {
  // O1-preview shows the check ignores case; only gpt-4o-mini keeps its temperature.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"gpt-5-mini", false}, {"o3", false}, {"O1-preview", false}, {"gpt-4o-mini", true}};
  for (const auto& [model, hasTemperature] : cases) {
    server.addChatReply({.content = "{}"});
    OpenAiOptions options;
    options.model = model;
    client(options).generateStructured(request());
    EXPECT_EQ(server.chatRequests().back().json.contains("temperature"), hasTemperature) << model;
  }
}

TEST_F(OpenAiClientTest, ATemperatureComplaintIsAnsweredByOneResendWithoutIt) {
  // A 400 that names temperature gets one resend without it, and the next reply succeeds.
  server.addChatReply(errorReply(400, "Unsupported value: 'temperature' does not support 0."));
  server.addChatReply({.content = "{}"});
  EXPECT_EQ(client().generateStructured(request()), Json::object());
  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[1].json.contains("temperature"));

  // A 400 about anything else is reported with no resend, bringing the count to three.
  server.addChatReply(errorReply(400, "messages must not be empty"));
  auto openAi = client();
  EXPECT_EQ(failureOf(openAi), "Chat completion failed (400): messages must not be empty");
  EXPECT_EQ(server.chatRequests().size(), 3u);
}

TEST_F(OpenAiClientTest, EachErrorStatusHasItsSentence) {
  const std::string longMessage(400, 'x');
  // The 401 sentence leaves out the server's message, which here contains the key. Long 429
  // messages are cut at 160 characters and end with a full stop, while the 404 message is cut at
  // 200 without one. A key inside a message shows as [key], and a 429 with no readable error body
  // has no detail.
  const struct {
    ScriptedReply reply;
    std::string sentence;
  } cases[] = {
      {errorReply(401, std::string("Incorrect API key provided: ") + kKey),
       "The API key was rejected (401)."},
      {errorReply(429, "You exceeded your current quota."),
       "The AI service is limiting requests or the account is out of credit (429): You exceeded "
       "your current quota."},
      {errorReply(429, longMessage),
       "The AI service is limiting requests or the account is out of credit (429): " +
           std::string(160, 'x') + "."},
      {{.status = 429, .rawBody = "<html>busy</html>"},
       "The AI service is limiting requests or the account is out of credit (429)."},
      {errorReply(503, "The engine is overloaded."),
       "Chat completion failed (503): The engine is overloaded."},
      {errorReply(404, longMessage), "Chat completion failed (404): " + std::string(200, 'x')},
      {errorReply(400, std::string("bad key ") + kKey),
       "Chat completion failed (400): bad key [key]"},
  };
  for (const auto& [reply, sentence] : cases) {
    // repeat makes every retry fail too, so the sentence compared is the final one.
    ScriptedReply repeated = reply;
    repeated.repeat = true;
    FakeModelServer fresh;
    fresh.addChatReply(repeated);
    OpenAiOptions options;
    options.baseUrl = fresh.baseUrl();
    auto openAi = client(options);
    EXPECT_EQ(failureOf(openAi), sentence);
  }
}

TEST_F(OpenAiClientTest, ServerErrorsAreRetriedFourTimesHonouringRetryAfter) {
  ScriptedReply busy = errorReply(503, "busy");
  busy.repeat = true;
  // The first 429 with Retry-After 3 gives a 3000 ms wait. The 503s then back off 2000 and 4000
  // ms, for four requests in all.
  server.addChatReply({.status = 429, .rawBody = "{}", .headers = {{"Retry-After", "3"}}});
  server.addChatReply(busy);
  auto openAi = client();
  EXPECT_EQ(failureOf(openAi), "Chat completion failed (503): busy");
  EXPECT_EQ(server.chatRequests().size(), 4u);
  EXPECT_EQ(waits, (std::vector<long long>{3000, 2000, 4000}));
}

TEST_F(OpenAiClientTest, TheManagedServiceStopsAtItsLimitCodesAndSpeaksForItself) {
  const std::string limitMessage =
      "You have used today's allowance. It renews at midnight UTC. " + std::string(300, 'y');
  // These four codes end the call at once, with no retry. The 360-character message is cut to its
  // first 300 characters and shown without any prefix.
  for (const char* code :
       {"daily_limit", "monthly_allowance_used", "service_limit", "service_paused"}) {
    FakeModelServer fresh;
    ScriptedReply reply = errorReply(429, limitMessage, code);
    reply.repeat = true;
    fresh.addChatReply(reply);
    OpenAiOptions options;
    options.apiKey = "vma_abcdefghijklmnopqrstuvwxyz";
    options.model = "auto";
    options.managedService = true;
    options.dataDestination = "managed-service";
    options.baseUrl = fresh.baseUrl();
    auto service = client(options);
    EXPECT_EQ(failureOf(service), limitMessage.substr(0, 300)) << code;
    EXPECT_EQ(fresh.chatRequests().size(), 1u) << code;
  }
  // Another 429 of the service is retried like any other.
  ScriptedReply other = errorReply(429, "Slow down.", "rate_limited");
  other.repeat = true;
  server.addChatReply(other);
  auto service = managed();
  EXPECT_EQ(failureOf(service), "Slow down.");
  // rate_limited is not a limit code, so it runs through all four attempts; its message is still
  // shown without the usual prefix.
  EXPECT_EQ(server.chatRequests().size(), 4u);
}

TEST_F(OpenAiClientTest, UnreadableRepliesAreRepairedOrReportedWithTheirStart) {
  // Cut off inside a string within a nested array, so the string, the inner object, the array and
  // the outer object are all closed.
  server.addChatReply({.content = R"({"steps": [{"kind": "search", "query": "invoi)"});
  EXPECT_EQ(client().generateStructured(request()),
            Json::parse(R"({"steps": [{"kind": "search", "query": "invoi"}]})"));

  const std::string prose = "Sure! " + std::string(300, 'z');
  server.addChatReply({.content = prose, .doneReason = "length"});
  auto openAi = client();
  EXPECT_EQ(failureOf(openAi),
            "Model returned non-JSON output (finished: length): " + prose.substr(0, 200));
  EXPECT_EQ(server.chatRequests().size(), 2u);  // no second attempt

  // A refusal member with null content is reported like prose, using the refusal text.
  const Json refusal = {
      {"choices", Json::array({{{"message",
                                 {{"role", "assistant"},
                                  {"content", nullptr},
                                  {"refusal", "I'm sorry, but I can't help with that."}}},
                                {"finish_reason", "stop"}}})}};
  server.addChatReply({.rawBody = refusal.dump()});
  EXPECT_EQ(
      failureOf(openAi),
      "Model returned non-JSON output (finished: stop): I'm sorry, but I can't help with that.");
}

// A server reads the whole prompt again for each resend, so a broken answer is asked for once
// more only.
TEST_F(OpenAiClientTest, AReplyCutOffMidBodyIsAskedForOnceMoreAndThenReported) {
  // Every reply breaks off, so two requests are made and the second break is reported.
  server.addChatReply({.rawBody = sse({delta({{"content", "{\"steps\": []}"}}), "[DONE]"}),
                       .closeMidReply = true,
                       .repeat = true});
  auto openAi = client();
  EXPECT_TRUE(failureOf(openAi).starts_with(
      "The AI server stopped in the middle of its answer twice, so I stopped asking. The last "
      "time: 127.0.0.1:"));
  EXPECT_EQ(server.chatRequests().size(), 2u);
}

TEST_F(OpenAiClientTest, StreamedEventsAreAssembledWhileTheirProgressIsTold) {
  // A comment line, a role-only delta, reasoning under both reasoning_content and reasoning,
  // content in two parts, a finish event, and a usage event with no choices.
  const std::string streamed =
      ": keep-alive comment\n\n" +
      sse({delta({{"role", "assistant"}, {"content", ""}}), delta({{"reasoning_content", "Mail"}}),
           delta({{"reasoning", " wanted."}}), delta({{"content", "{\"steps\""}}),
           delta({{"content", ": []}"}}),
           Json{{"choices",
                 Json::array(
                     {{{"index", 0}, {"delta", Json::object()}, {"finish_reason", "stop"}}})}},
           Json{{"choices", Json::array()}, {"usage", {{"completion_tokens", 7}}}}, "[DONE]"});
  server.addChatReply({.rawBody = streamed, .dripInterval = std::chrono::milliseconds(1)});
  std::vector<ModelProgress> told;
  StructuredRequest sent = request();
  sent.onProgress = [&told](const ModelProgress& progress) { told.push_back(progress); };
  EXPECT_EQ(client().generateStructured(sent), (Json{{"steps", Json::array()}}));
  using Stage = ModelProgress::Stage;
  // The role-only delta, the finish event and the usage event add no progress; each reasoning or
  // content delta adds one step.
  EXPECT_EQ(told, (std::vector<ModelProgress>{{Stage::Reading, 0},
                                              {Stage::Thinking, 1},
                                              {Stage::Thinking, 2},
                                              {Stage::Writing, 1},
                                              {Stage::Writing, 2}}));

  // The finish reason of a stream that is not JSON is reported as for a whole reply.
  server.addChatReply(
      {.rawBody = sse({delta({{"content", "Sure! Here"}}),
                       Json{{"choices", Json::array({{{"delta", Json::object()},
                                                      {"finish_reason", "length"}}})}},
                       "[DONE]"})});
  auto openAi = client();
  EXPECT_EQ(failureOf(openAi), "Model returned non-JSON output (finished: length): Sure! Here");
}

TEST_F(OpenAiClientTest, AnErrorEventIsReportedAsAnErrorResponseIs) {
  // The error event comes after partial content. Its message is reported with status 200 and the
  // key masked, and the call is not retried.
  server.addChatReply({.rawBody = sse({delta({{"content", "{"}}),
                                       Json{{"error",
                                             {{"message", std::string("Overloaded for ") + kKey},
                                              {"type", "server_error"}}}}})});
  auto openAi = client();
  EXPECT_EQ(failureOf(openAi), "Chat completion failed (200): Overloaded for [key]");
  EXPECT_EQ(server.chatRequests().size(), 1u);
}

TEST_F(OpenAiClientTest, TheModelMayBeSilentUntilItsWaitEndsButNoLonger) {
  // The shared check sets its own waits; client() keeps them while filling in the key, URL and
  // sleep recorder.
  checkTheWaitForTheAnswer<OpenAiOptions>(
      server, [this](OpenAiOptions options) { return client(options); });
}

TEST_F(OpenAiClientTest, NamesItsProviderAndDestinationByServer) {
  OpenAiOptions openAi;
  // With no base URL the client names both provider and destination openai. A set base URL makes
  // it openai-compatible, and the managed options give the managed-service destination.
  openAi.baseUrl = std::nullopt;
  const OpenAiClient itself(http, openAi);
  EXPECT_EQ(itself.providerName(), "openai");
  EXPECT_EQ(itself.dataDestination(), "openai");
  const OpenAiClient other = client();
  EXPECT_EQ(other.providerName(), "openai-compatible");
  EXPECT_EQ(other.dataDestination(), "other");
  const OpenAiClient service = managed();
  EXPECT_EQ(service.providerName(), "openai-compatible");
  EXPECT_EQ(service.dataDestination(), "managed-service");
}

TEST_F(OpenAiClientTest, ListsChatModelsOnceEachSorted) {
  // The embedding, whisper and tts names, the duplicate gpt-4o and the empty name are dropped; the
  // rest come back sorted.
  server.setModels({"gpt-4o", "text-embedding-3-small", "whisper-1", "gpt-4o", "gpt-4o-mini-tts",
                    "GPT-4.1", "o3", ""});
  const ModelList list = client().listModels();
  ASSERT_TRUE(list.ok);
  EXPECT_EQ(list.models, (std::vector<std::string>{"GPT-4.1", "gpt-4o", "o3"}));
  EXPECT_EQ(server.requests()[0].path, "/v1/models");
  EXPECT_EQ(server.requests()[0].authorization, std::string("Bearer ") + kKey);
}

TEST_F(OpenAiClientTest, ListingAndTestingReportProblemsAsSentences) {
  server.setModelListReply(errorReply(401, "Incorrect API key provided."));
  // testConnection adds advice to the 401 sentence, while the managed client's listModels shows
  // the server's message as it stands.
  EXPECT_EQ(client().testConnection().detail,
            "The API key was rejected (401). Check that it is copied completely.");
  EXPECT_EQ(managed().listModels().detail, "Incorrect API key provided.");
  server.setModelListReply(errorReply(404, "Not found"));
  EXPECT_EQ(client().listModels().detail, "Chat completion failed (404): Not found");

  OpenAiOptions unreachable;
  // Nothing is expected to listen on loopback port 1, so the connection fails.
  unreachable.baseUrl = "http://127.0.0.1:1/v1";
  const ModelList list = client(unreachable).listModels();
  EXPECT_FALSE(list.ok);
  // rfind at position 0 checks that the detail starts with this text.
  EXPECT_EQ(list.detail.rfind("Could not reach the server: Could not reach 127.0.0.1:1", 0), 0u)
      << list.detail;
}

TEST_F(OpenAiClientTest, TheConnectionTestChecksTheModelAgainstTheList) {
  const std::vector<std::string> many = {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"};
  // Each list is checked against the default gpt-4o-mini. A list with no chat model at all, such
  // as only an embedding model, is not held against it.
  const struct {
    std::vector<std::string> models;
    bool ok;
    std::string detail;
  } cases[] = {
      {{"gpt-4o", "gpt-4o-mini"}, true, "Connected. Model \"gpt-4o-mini\" is available."},
      {{"text-embedding-3-small"}, true, "Connected. Model \"gpt-4o-mini\" is available."},
      {{"gpt-4o"},
       false,
       "Connected, but model \"gpt-4o-mini\" is not available to this key. Available: gpt-4o."},
      {many, false,
       "Connected, but model \"gpt-4o-mini\" is not available to this key. Available: m1, m2, m3, "
       "m4, m5, m6, m7, m8 and 1 more."},
  };
  for (const auto& [models, ok, detail] : cases) {
    server.setModels(models);
    const ConnectionStatus status = client().testConnection();
    EXPECT_EQ(status.ok, ok);
    EXPECT_EQ(status.detail, detail);
  }
}

}  // namespace
}  // namespace velmora::ai
