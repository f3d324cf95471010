/*
 * Checks the realistic fake model server, first through its pure helpers and option parsing, then
 * end to end over loopback TCP. A small Client sends one HTTP/1.1 request with Connection: close,
 * can hang up at any moment, and reads until the server closes; parseReply turns the raw bytes
 * into a status, head and de-chunked body and tells whether the body fully arrived. quick() and
 * slow() set time scales of 1000 and 100, so simulated phases pass in milliseconds or last long
 * enough to cancel mid-way, and waitUntil polls server state for up to kPatience. Most tests
 * compare the HTTP replies with the ServedChat records the server keeps.
 */
#include "tests/fakes/realistic_model.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "tests/fakes/fake_model_server.hpp"
#include "tests/fakes/realistic_options.hpp"

namespace velmora::fakes {
namespace {

using namespace std::chrono_literals;

// Long enough for any request here on a loaded machine, far shorter than the phases the
// hang-up tests make last (100 s).
constexpr auto kPatience = 20s;

struct HttpReply {
  // Stays 0 when no full head arrived.
  int status = 0;
  std::string head;
  std::string body;       // de-chunked
  bool complete = false;  // the whole body arrived (the last chunk, or Content-Length bytes)
};

HttpReply parseReply(const std::string& raw) {
  HttpReply reply;
  const std::size_t headEnd = raw.find("\r\n\r\n");
  // "HTTP/1.1 200" is twelve bytes, with the status code at bytes 9 to 11.
  if (raw.size() < 12 || headEnd == std::string::npos) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  reply.head = raw.substr(0, headEnd);
  std::string_view rest = std::string_view(raw).substr(headEnd + 4);
  // Without chunking the body counts as complete only if a "Content-Length: " header exists and
  // matches the bytes received.
  if (!text::containsIgnoreCase(reply.head, "Transfer-Encoding: chunked")) {
    reply.body = std::string(rest);
    const std::size_t length = reply.head.find("Content-Length: ");
    reply.complete = length != std::string::npos &&
                     std::stoul(reply.head.substr(length + 16)) == reply.body.size();
    return reply;
  }
  // Each chunk is a hex size line, CRLF, data, CRLF: "4\r\nabcd\r\n0\r\n\r\n" gives body "abcd"
  // and complete; a chunk not yet fully received ends the loop with complete false.
  for (;;) {
    const std::size_t lineEnd = rest.find("\r\n");
    if (lineEnd == std::string_view::npos) return reply;
    const std::size_t size = std::stoul(std::string(rest.substr(0, lineEnd)), nullptr, 16);
    // The zero-size chunk also needs its trailing CRLF before the reply counts as complete.
    if (rest.size() < lineEnd + 2 + size + 2) return reply;
    if (size == 0) {
      reply.complete = true;
      return reply;
    }
    reply.body += rest.substr(lineEnd + 2, size);
    rest.remove_prefix(lineEnd + 2 + size + 2);
  }
}

// One connection to the server, so a test can send a request and hang up whenever it likes.
class Client {
 public:
  explicit Client(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // With this receive timeout a silent server makes recv fail after kPatience instead of
    // blocking the test forever.
    const timeval patience{std::chrono::seconds(kPatience).count(), 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to the fake model server");
    }
  }
  ~Client() { hangUp(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void send(const std::string& method, const std::string& path, const Json& body = nullptr) {
    const std::string content = body.is_null() ? "" : body.dump();
    // Connection: close lets finish() read to the end of the stream; a null body is sent as an
    // empty one with Content-Length 0.
    const std::string request = method + " " + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Content-Length: " +
                                std::to_string(content.size()) + "\r\nConnection: close\r\n\r\n" +
                                content;
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE.
    ASSERT_EQ(::send(socket_, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<long>(request.size()));
  }

  // Everything until the server closes the connection.
  HttpReply finish() {
    // Ends on orderly close, an error or the receive timeout, then parses everything collected.
    while (receive()) {
    }
    return parseReply(received_);
  }

  // Blocks until some bytes arrive; false when the connection ended first.
  bool receive() {
    char buffer[65536];
    const long got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  bool anythingArrived() {
    char byte;
    // Peeks without consuming or blocking, and also counts bytes an earlier receive stored.
    return ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0 || !received_.empty();
  }

  void hangUp() {
    // Closing the socket is how tests hang up; setting -1 makes a later call, including the
    // destructor's, do nothing.
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

 private:
  int socket_;
  std::string received_;
};

HttpReply exchange(const FakeModelServer& server, const std::string& method,
                   const std::string& path, const Json& body = nullptr) {
  Client client(server.port());
  client.send(method, path, body);
  return client.finish();
}

Json message(const std::string& role, const std::string& content) {
  return {{"role", role}, {"content", content}};
}

// An Ollama chat body that waits for the whole reply and keeps the model loaded; `extra`
// members replace the defaults.
Json ollamaChat(const std::string& system, const std::string& user, const Json& extra = {}) {
  Json body = {{"model", "gpt-oss:20b"},
               {"messages", Json::array({message("system", system), message("user", user)})},
               {"stream", false},
               {"keep_alive", -1}};
  // update replaces top-level members whole, so an "options" object in extra replaces any default
  // options.
  if (extra.is_object()) body.update(extra);
  return body;
}

Json replyJson(const HttpReply& reply) {
  // Parsed without exceptions, so a body that is not JSON fails the comparisons instead of
  // throwing here.
  return Json::parse(reply.body, nullptr, false);
}

RealisticOptions quick(RealisticOptions options = RealisticOptions::gpu()) {
  // At 1000, one simulated second takes one millisecond of wall time.
  options.timeScale = 1000;
  return options;
}

// A phase that lasts 100 s on the wall clock unless the request ends early.
RealisticOptions slow(RealisticOptions options = RealisticOptions::gpu()) {
  options.timeScale = 100;
  return options;
}

void waitUntil(const std::function<bool()>& done, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Polls every 5 ms and fails once kPatience has passed.
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out waiting for " << what;
    std::this_thread::sleep_for(5ms);
  }
}

TEST(TokenPiecesTest, CutsTextIntoTokensWithoutSplittingACharacter) {
  // "ééé" is six bytes; byte four starts the third é, so the pieces are four and two bytes. In
  // "€€" bytes four and five continue the second euro, so one piece holds all six.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"abcdefghij", {"abcd", "efgh", "ij"}},
      {"\u00e9\u00e9\u00e9", {"\u00e9\u00e9", "\u00e9"}},  // two bytes each
      {"\u20ac\u20ac", {"\u20ac\u20ac"}},                  // the fourth byte is inside the second
      {"", {}},
  };
  for (const auto& [text, pieces] : cases) EXPECT_EQ(tokenPieces(text), pieces) << text;
}

TEST(KeepAliveTest, ReadsNumbersAndDurationTextsAsOllamaDoes) {
  // "-1m" shows the sign applies to the whole text; "5" lacks a unit and a boolean is neither
  // number nor string.
  const std::vector<std::pair<Json, std::optional<double>>> cases = {
      {42, 42.0},
      {42.5, 42.5},
      {"30m", 1800.0},
      {"1h30m", 5400.0},
      {"500ms", 0.5},
      {"0", 0.0},
      {0, 0.0},
      {-1, -1.0},
      {"-1m", -60.0},
      {"5", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"1x", std::nullopt},
      {true, std::nullopt},
  };
  for (const auto& [value, seconds] : cases) {
    const auto read = parseKeepAlive(value);
    ASSERT_EQ(read.has_value(), seconds.has_value()) << value.dump();
    if (seconds) {
      EXPECT_DOUBLE_EQ(read->count(), *seconds) << value.dump();
    }
  }
}

TEST(RealisticOptionsTest, ReadsAPresetWithMembersOnTopAndRefusesWhatIsOutOfRange) {
  const RealisticOptions read = realisticOptionsFromJson(
      Json{{"preset", "cpu"}, {"timeScale", 20}, {"defaultContext", 2048}, {"ignoreStream", true}});
  EXPECT_EQ(read.readTokensPerSecond, 25);
  EXPECT_EQ(read.writeTokensPerSecond, 8);
  EXPECT_EQ(read.loadMilliseconds, 10000);
  EXPECT_EQ(read.timeScale, 20);
  EXPECT_EQ(read.defaultContext, 2048);
  EXPECT_EQ(read.modelContextLength, 131072);
  EXPECT_TRUE(read.ignoreStream);

  // Refused: an unknown preset, a zero time scale, a wrongly typed member, an unknown member, a
  // non-boolean ignoreStream and a non-object; loadScript refuses an empty realistic object too.
  for (const Json& bad :
       {Json{{"preset", "tpu"}}, Json{{"timeScale", 0}}, Json{{"readTokensPerSecond", "fast"}},
        Json{{"speed", 1}}, Json{{"ignoreStream", 1}}, Json::array()}) {
    EXPECT_THROW(realisticOptionsFromJson(bad), std::invalid_argument) << bad.dump();
  }
  EXPECT_THROW(FakeModelServer().loadScript(Json{{"realistic", Json::object()}}),
               std::invalid_argument);
}

TEST(RealisticServerTest, APromptLongerThanTheWindowLosesItsStartAndGetsAnEmptyObject) {
  RealisticOptions options = quick();
  options.defaultContext = 64;
  options.modelContextLength = 256;
  FakeModelServer server(options);
  server.addChatReply({.content = Json{{"steps", Json::array()}}});
  // By renderPrompt's layout this chat is 2084 bytes, 521 tokens: over 64 and 256, under 1024.
  const std::string instructions(2000, 'x');

  // Sends no num_ctx, so the default context of 64 applies.
  const HttpReply cut = exchange(server, "POST", "/api/chat", ollamaChat(instructions, "hi"));
  EXPECT_EQ(replyJson(cut)["message"]["content"], "{}");
  EXPECT_EQ(replyJson(cut)["prompt_eval_count"], 64);
  // num_ctx 100000 is capped at the model's 256-token context length.
  const HttpReply capped =
      exchange(server, "POST", "/api/chat",
               ollamaChat(instructions, "hi", {{"options", {{"num_ctx", 100000}}}}));
  EXPECT_EQ(replyJson(capped)["message"]["content"], "{}");
  EXPECT_EQ(replyJson(capped)["prompt_eval_count"], 256);
  // The scripted reply was left for a prompt the model could read whole.
  options.modelContextLength = 131072;
  FakeModelServer roomy(options);
  roomy.addChatReply({.content = Json{{"steps", Json::array()}}});
  const HttpReply whole =
      exchange(roomy, "POST", "/api/chat",
               ollamaChat(instructions, "hi", {{"options", {{"num_ctx", 1024}}}}));
  EXPECT_EQ(replyJson(whole)["message"]["content"], R"({"steps":[]})");

  // Only the first server's two requests, cut and capped, are listed here.
  const Json served = replyJson(exchange(server, "GET", "/fake/served"));
  ASSERT_EQ(served.size(), 2u);
  EXPECT_TRUE(served[0]["cut"].get<bool>());
  EXPECT_TRUE(served[0]["numCtx"].is_null());
  EXPECT_GT(served[0]["promptTokens"].get<int>(), 500);
  EXPECT_EQ(served[0]["windowTokens"], 64);
  EXPECT_EQ(served[1]["numCtx"], 100000);
  EXPECT_EQ(served[1]["windowTokens"], 256);
  const ServedChat read = roomy.served().at(0);
  EXPECT_FALSE(read.cut);
  EXPECT_EQ(replyJson(whole)["prompt_eval_count"], read.promptTokens);
  EXPECT_EQ(read.windowTokens, read.promptTokens);
}

// At 100 read tokens per second, prompt_eval_duration in nanoseconds is the tokens read divided by
// 100 times 1e9.
TEST(RealisticServerTest, OnlyThePartAfterTheCachedPrefixIsRead) {
  RealisticOptions options = quick();
  options.readTokensPerSecond = 100;
  FakeModelServer server(options);
  server.addChatReply({.content = "{}", .repeat = true});
  const std::string instructions(400, 'a');
  const Json withWindow = {{"options", {{"num_ctx", 8192}}}};

  exchange(server, "POST", "/api/chat", ollamaChat(instructions, "first question", withWindow));
  const Json second = replyJson(exchange(server, "POST", "/api/chat",
                                         ollamaChat(instructions, "second question", withWindow)));
  exchange(server, "POST", "/api/chat", ollamaChat(instructions, "second question", withWindow));

  // 26 + 400 + 31 bytes, 457, which is 114 whole tokens; "first" and "second" differ at their
  // first byte, just past this prefix.
  const std::string common =
      "<|start|>system<|message|>" + instructions + "<|end|><|start|>user<|message|>";
  const std::vector<ServedChat> served = server.served();
  ASSERT_EQ(served.size(), 3u);
  const int cached = static_cast<int>(common.size() / 4);
  EXPECT_EQ(served[1].cachedTokens, cached);
  EXPECT_EQ(served[1].readTokens, served[1].windowTokens - cached);
  EXPECT_EQ(second["prompt_eval_count"], served[1].windowTokens);
  EXPECT_EQ(second["prompt_eval_cached_count"], cached);
  EXPECT_EQ(second["prompt_eval_duration"],
            std::llround((served[1].windowTokens - cached) / 100.0 * 1e9));
  // The same prompt again: only its last token is read.
  EXPECT_EQ(served[2].readTokens, 1);
  // The cache holds the whole window, but the windowTokens − 1 cap makes one token be read.
  EXPECT_EQ(served[2].cachedTokens, served[2].windowTokens - 1);
}

TEST(RealisticServerTest, TheModelReloadsForAnotherWindowOrAfterItsKeepAlive) {
  struct Case {
    std::string name;
    Json first;
    std::chrono::milliseconds idle;
    Json second;
    bool reloads;
  };
  const Json window8k = {{"options", {{"num_ctx", 8192}}}};
  // At a time scale of 1000, 100 ms of idling is 100 s of the model's time.
  const std::vector<Case> cases = {
      {"the same window", window8k, 0ms, window8k, false},
      {"another window", window8k, 0ms, {{"options", {{"num_ctx", 16384}}}}, true},
      {"keep_alive 0", {{"keep_alive", 0}}, 0ms, {}, true},
      {"idle past keep_alive", {{"keep_alive", "10s"}}, 100ms, {}, true},
      {"idle within keep_alive", {{"keep_alive", "1h"}}, 100ms, {}, false},
  };
  for (const Case& test : cases) {
    FakeModelServer server(quick());
    server.addChatReply({.content = "{}", .repeat = true});
    exchange(server, "POST", "/api/chat", ollamaChat("Plan.", "first", test.first));
    std::this_thread::sleep_for(test.idle);
    const Json second = replyJson(
        exchange(server, "POST", "/api/chat", ollamaChat("Plan.", "second", test.second)));

    const ServedChat served = server.served().at(1);
    EXPECT_EQ(served.reloaded, test.reloads) << test.name;
    // A load empties the cache, so cached tokens appear only when no reload happened.
    EXPECT_EQ(served.cachedTokens > 0, !test.reloads) << test.name;
    // A reload reports 2,000,000,000 ns of load_duration with the gpu preset; no reload reports 0.
    EXPECT_EQ(second["load_duration"], test.reloads ? 2'000'000'000 : 0) << test.name;
  }
}

TEST(RealisticServerTest, RequestsAreServedOneAtATimeInTheOrderTheyArrived) {
  RealisticOptions options = slow();
  options.writeTokensPerSecond = 1;
  FakeModelServer server(options);
  // 100 bytes are 25 tokens at 1 per second, 250 ms of wall time at scale 100.
  server.addChatReply({.content = std::string(100, 'a'), .match = "long"});  // 25 s of writing
  server.addChatReply({.content = "{}", .match = "short"});                  // 1 s

  Client first(server.port());
  first.send("POST", "/api/chat", ollamaChat("Plan.", "long"));
  // Waiting for the first request to be seen fixes the arrival order before the second connects.
  waitUntil([&server] { return server.chatRequests().size() == 1; }, "the first request");
  Client second(server.port());
  second.send("POST", "/api/chat", ollamaChat("Plan.", "short"));
  EXPECT_EQ(second.finish().status, 200);
  EXPECT_EQ(first.finish().status, 200);

  const std::vector<ServedChat> served = server.served();
  ASSERT_EQ(served.size(), 2u);
  // served lists in completion order, so the long request, which arrived first, was finished first
  // although the second client waited on it.
  EXPECT_EQ(served[0].answerTokens, 25);
  EXPECT_EQ(served[1].answerTokens, 1);
}

TEST(RealisticServerTest, HangingUpWhileReadingFreesTheSlotAndKeepsWhatWasRead) {
  RealisticOptions options = slow();
  options.readTokensPerSecond = 1;
  FakeModelServer server(options);
  server.addChatReply({.content = "{}", .repeat = true});
  // At scale 100 the 100 simulated seconds per... 10,000 simulated seconds of reading take 100 s
  // of wall time.
  const std::string instructions(40000, 'a');  // 10,000 tokens: 100 s of reading
  const Json window = {{"options", {{"num_ctx", 16384}}}};

  Client reading(server.port());
  reading.send("POST", "/api/chat", ollamaChat(instructions, "read me", window));
  waitUntil([&server] { return server.chatRequests().size() == 1; }, "the first request");
  Client waiting(server.port());
  waiting.send("POST", "/api/chat", ollamaChat("Plan.", "wait", window));
  waitUntil([&server] { return server.chatRequests().size() == 2; }, "the second request");
  // Gives the second request time to queue for the slot before it hangs up.
  std::this_thread::sleep_for(200ms);
  waiting.hangUp();
  waitUntil([&server] { return server.served().size() == 1; }, "the waiting request to end");
  EXPECT_FALSE(reading.anythingArrived()) << "a server reading a prompt sends nothing";
  reading.hangUp();
  waitUntil([&server] { return server.served().size() == 2; }, "the reading request to end");

  const ServedChat left = server.served()[0];
  EXPECT_TRUE(left.cancelled);
  // The queued request was cancelled before reading anything and is noted first.
  EXPECT_EQ(left.readTokens, 0);
  const ServedChat cancelled = server.served()[1];
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_GT(cancelled.readTokens, 0);
  EXPECT_LT(cancelled.readTokens, cancelled.windowTokens);
  // Ending well within kPatience shows the hang-up cut the 100 s of reading short.
  EXPECT_LT(cancelled.realMilliseconds, std::chrono::milliseconds(kPatience).count());

  // A prompt that starts with more than was read finds exactly what was read in the cache.
  const std::string longer = instructions.substr(0, cancelled.readTokens * 4 + 40);
  const HttpReply next = exchange(server, "POST", "/api/chat", ollamaChat(longer, "next", window));
  EXPECT_EQ(next.status, 200);
  const ServedChat after = server.served().at(2);
  EXPECT_FALSE(after.reloaded);
  EXPECT_EQ(after.cachedTokens, cancelled.readTokens);
}

TEST(RealisticServerTest, HangingUpWhileLoadingOrWritingEndsTheRequestAtOnce) {
  struct Case {
    std::string name;
    RealisticOptions options;
    bool stream;
    bool nextCanRun;  // a cancelled load leaves the next request to load again for 100 s
  };
  RealisticOptions loading = slow();
  // 10,000,000 ms is 10,000 simulated seconds, 100 s of wall time at scale 100.
  loading.loadMilliseconds = 10'000'000;
  RealisticOptions writing = slow();
  writing.writeTokensPerSecond = 1;
  const std::vector<Case> cases = {
      {"loading", loading, true, false},
      {"writing a whole reply", writing, false, true},
      {"streaming", writing, true, true},
  };
  for (const Case& test : cases) {
    FakeModelServer server(test.options);
    // 40000 bytes are 10,000 tokens, 100 s of wall time at 1 token per second and scale 100.
    server.addChatReply({.content = std::string(40000, 'a'), .match = "long"});  // 100 s
    server.addChatReply({.content = "{}", .match = "short"});

    Client client(server.port());
    client.send("POST", "/api/chat", ollamaChat("Plan.", "long", {{"stream", test.stream}}));
    waitUntil([&server] { return server.chatRequests().size() == 1; }, "the request");
    // A stream sends its first token at once; loading or writing a whole reply sends nothing, not
    // even the head.
    if (test.name == "streaming") {
      ASSERT_TRUE(client.receive()) << "the first token";
    } else {
      std::this_thread::sleep_for(200ms);
      EXPECT_FALSE(client.anythingArrived()) << test.name << ": not even the head yet";
    }
    client.hangUp();
    waitUntil([&server] { return !server.served().empty(); }, test.name + " to end");

    const ServedChat served = server.served()[0];
    EXPECT_TRUE(served.cancelled) << test.name;
    EXPECT_LT(served.realMilliseconds, std::chrono::milliseconds(kPatience).count()) << test.name;
    EXPECT_TRUE(served.doneReason.empty()) << test.name;
    // After a cancelled load the next request would load again for 100 s, so only the writing
    // cases send one.
    if (test.nextCanRun) {
      EXPECT_GT(served.answerTokens, 0) << test.name;
      EXPECT_EQ(exchange(server, "POST", "/api/chat", ollamaChat("Plan.", "short")).status, 200)
          << test.name;
    }
  }
}

TEST(RealisticServerTest, NumPredictCutsTheAnswerWithLength) {
  FakeModelServer server(quick());
  // Thinking is one token and content two, so a limit of 2 keeps "abcd" and the first four bytes
  // of content.
  server.addChatReply({.content = "efghijkl", .thinking = "abcd"});
  const Json reply = replyJson(exchange(
      server, "POST", "/api/chat", ollamaChat("Plan.", "hi", {{"options", {{"num_predict", 2}}}})));
  EXPECT_EQ(reply["message"]["thinking"], "abcd");
  EXPECT_EQ(reply["message"]["content"], "efgh");
  EXPECT_EQ(reply["done_reason"], "length");
  EXPECT_EQ(reply["eval_count"], 2);
}

TEST(RealisticServerTest, StreamsOllamaLinesAndOpenAiEvents) {
  FakeModelServer server(quick());
  server.addChatReply({.content = R"({"steps":[]})", .thinking = "Let me see.", .repeat = true});

  const HttpReply ollama =
      exchange(server, "POST", "/api/chat", ollamaChat("Plan.", "hi", {{"stream", true}}));
  EXPECT_TRUE(ollama.complete);
  EXPECT_TRUE(text::containsIgnoreCase(ollama.head, "Content-Type: application/x-ndjson"));
  // Ollama's body ends with a newline, so the split leaves a final empty string.
  std::vector<std::string> lines = text::split(ollama.body, "\n");
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  std::string thinking;
  std::string content;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const Json line = Json::parse(lines[i]);
    EXPECT_FALSE(line["done"].get<bool>());
    thinking += line["message"].value("thinking", "");
    content += line["message"]["content"].get<std::string>();
    EXPECT_TRUE(content.empty() || line["message"].value("thinking", "").empty())
        << "thinking comes first";
  }
  EXPECT_EQ(thinking, "Let me see.");
  EXPECT_EQ(content, R"({"steps":[]})");
  const Json last = Json::parse(lines.back());
  EXPECT_TRUE(last["done"].get<bool>());
  EXPECT_EQ(last["done_reason"], "stop");
  // Each non-final line carries one token, so eval_count equals their number.
  EXPECT_EQ(last["eval_count"], static_cast<int>(lines.size() - 1));
  EXPECT_EQ(last["prompt_eval_count"], server.served().at(0).windowTokens);

  Json openAi = ollamaChat("Plan.", "hi", {{"stream", true}, {"max_tokens", 4}});
  openAi["stream_options"] = {{"include_usage", true}};
  const HttpReply events = exchange(server, "POST", "/v1/chat/completions", openAi);
  EXPECT_TRUE(text::containsIgnoreCase(events.head, "Content-Type: text/event-stream"));
  std::vector<std::string> data;
  // Events are separated by blank lines; each starts with "data: ", and the last three are the
  // finish chunk, the usage chunk and [DONE].
  for (const std::string& event : text::split(events.body, "\n\n")) {
    if (!event.empty()) data.push_back(event.substr(std::string("data: ").size()));
  }
  ASSERT_GE(data.size(), 3u);
  EXPECT_EQ(data.back(), "[DONE]");
  const Json usage = Json::parse(data[data.size() - 2]);
  EXPECT_EQ(usage["usage"]["completion_tokens"], 4);
  const Json finish = Json::parse(data[data.size() - 3]);
  EXPECT_EQ(finish["choices"][0]["finish_reason"], "length");
  std::string delta;
  for (std::size_t i = 0; i + 3 < data.size(); ++i) {
    const Json chunk = Json::parse(data[i]);
    delta += chunk["choices"][0]["delta"].value("reasoning_content", "") +
             chunk["choices"][0]["delta"].value("content", "");
  }
  // "Let me see." is 11 bytes, three tokens, so max_tokens 4 leaves one content token, "{\"st",
  // and finish_reason "length".
  EXPECT_EQ(delta, "Let me see.{\"st");
}

TEST(RealisticServerTest, AStreamScriptedToBreakSendsHalfItsTokensAndDrops) {
  FakeModelServer server(quick());
  // Half of eight tokens is four lines, split into five pieces with what follows the last newline.
  server.addChatReply({.content = std::string(32, 'a'), .closeMidReply = true});  // 8 tokens
  const HttpReply reply =
      exchange(server, "POST", "/api/chat", ollamaChat("Plan.", "hi", {{"stream", true}}));
  EXPECT_FALSE(reply.complete);
  EXPECT_EQ(text::split(reply.body, "\n").size(), 5u);  // four lines and what follows the last
  // The server notes the request once its side of the connection is closed too.
  waitUntil([&server] { return !server.served().empty(); }, "the broken request to be noted");
  // The server dropped the connection itself, so the request is not marked as cancelled.
  EXPECT_FALSE(server.served().at(0).cancelled);
}

TEST(RealisticServerTest, AnswersWholeWhenItIgnoresStreamAndRefusesOpenAiPromptsOverItsContext) {
  RealisticOptions options = quick();
  options.ignoreStream = true;
  options.defaultContext = 64;
  FakeModelServer server(options);
  server.addChatReply({.content = "{}"});

  // With ignoreStream a streaming request gets one whole reply with done true.
  const HttpReply whole =
      exchange(server, "POST", "/api/chat", ollamaChat("Plan.", "hi", {{"stream", true}}));
  EXPECT_TRUE(replyJson(whole)["done"].get<bool>());
  EXPECT_EQ(replyJson(whole)["message"]["content"], "{}");

  // A 1000-byte system prompt exceeds 64 tokens; on the OpenAI path it is refused with 400 instead
  // of being cut.
  const HttpReply refused =
      exchange(server, "POST", "/v1/chat/completions", ollamaChat(std::string(1000, 'x'), "hi"));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(replyJson(refused)["error"]["message"],
            "the request exceeds the available context size, try increasing it");
  EXPECT_EQ(server.served().at(1).status, 400);
}

TEST(RealisticServerTest, ShowReportsTheModelsContextLengthInBothModes) {
  RealisticOptions options = quick();
  options.modelContextLength = 32768;
  FakeModelServer realistic(options);
  FakeModelServer scripted;
  const std::vector<std::pair<const FakeModelServer*, int>> cases = {{&realistic, 32768},
                                                                     {&scripted, 131072}};
  // The realistic server reports its options' context length, the scripted one 131072.
  for (const auto& [server, length] : cases) {
    const Json shown =
        replyJson(exchange(*server, "POST", "/api/show", Json{{"model", "gpt-oss:20b"}}));
    EXPECT_EQ(shown["model_info"]["general.architecture"], "gptoss");
    EXPECT_EQ(shown["model_info"]["gptoss.context_length"], length);
  }
}

}  // namespace
}  // namespace velmora::fakes
