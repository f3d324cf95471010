/*
 * Runs the libcurl-backed HTTP client against a local fake model server whose replies are
 * scripted: status, body, headers, delays, drips, stalls and dropped connections. Tests check what
 * the client returns, how each failure is worded and classified, how the time limits differ, and
 * how streamed bodies reach the listener. Redirects are followed only within one origin, which
 * originOf computes as scheme, host and port. Each failure sentence begins with the host and port,
 * so the tables compare only what follows.
 */
#include "net/curl_http_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/error.hpp"
#include "net/origin.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::net {
namespace {

using fakes::FakeModelServer;
using fakes::ScriptedReply;

// Returns the thrown error's message, or "no failure" when the request succeeds.
std::string failureOf(HttpClient& client, const HttpRequest& request) {
  try {
    client.send(request);
  } catch (const Error& error) {
    return error.what();
  }
  return "no failure";
}

// How a POST to a fresh server answering with the reply ended: the body, or the kind of failure
// and its sentence after the server's "host:port".
struct Outcome {
  std::optional<RequestError::Cause> cause;
  std::string sentenceAfterHost;
  std::string body;
};

// Starts a fresh server per call and forces POST to the chat path. The case tables therefore set
// only the limits and listener on the request.
Outcome outcomeOf(const ScriptedReply& reply, HttpRequest request) {
  FakeModelServer server;
  server.addChatReply(reply);
  CurlHttpClient client;
  request.method = "POST";
  request.url = server.baseUrl() + "/api/chat";
  try {
    // On success the cause stays empty and only the body is filled.
    return {std::nullopt, "", client.send(request).body};
  } catch (const RequestError& error) {
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string sentence = error.what();
    EXPECT_TRUE(sentence.starts_with(host)) << sentence;
    // The length is clamped so a sentence shorter than the host, which the EXPECT above already
    // flags, still yields a value.
    return {error.cause(), sentence.substr(std::min(host.size(), sentence.size())), ""};
  }
}

TEST(CurlHttpClient, SendsTheRequestAndReturnsTheWholeResponse) {
  FakeModelServer server;
  server.addChatReply(
      {.status = 418, .rawBody = "short and stout", .headers = {{"X-Kettle", "on"}}});
  CurlHttpClient client;
  HttpRequest request;
  request.method = "POST";
  request.url = server.baseUrl() + "/api/chat";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = R"({"model":"m"})";
  const HttpResponse response = client.send(request);
  EXPECT_EQ(response.status, 418);
  EXPECT_EQ(response.body, "short and stout");
  // The header name is looked up in lowercase though the server sent "X-Kettle".
  EXPECT_EQ(response.header("x-kettle"), "on");
  EXPECT_EQ(response.finalUrl, request.url);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, request.body);
}

TEST(CurlHttpClient, FailuresNameTheHostAndPort) {
  int closedPort = 0;
  { closedPort = FakeModelServer().port(); }
  CurlHttpClient client;
  const std::string host = "127.0.0.1:" + std::to_string(closedPort);
  EXPECT_TRUE(failureOf(client, {.url = "http://" + host + "/api/tags"})
                  .starts_with("Could not reach " + host + ": "));
  // Other schemes are refused before any connection. The message names the host when there is one,
  // and the whole address for file URLs.
  EXPECT_EQ(failureOf(client, {.url = "ftp://files.example.com/x"}),
            "Could not reach files.example.com: only http and https addresses can be requested");
  EXPECT_EQ(failureOf(client, {.url = "file:///etc/passwd"}),
            "Could not reach file:///etc/passwd: only http and https addresses can be requested");
}

TEST(CurlHttpClient, TimeLimitAndCancellationEndARequestThatHangs) {
  FakeModelServer server;
  // repeat keeps the same hanging reply for the second request below.
  server.addChatReply({.content = "late", .delay = std::chrono::seconds(30), .repeat = true});
  CurlHttpClient client;
  HttpRequest request{.method = "POST", .url = server.baseUrl() + "/api/chat", .body = "{}"};
  request.timeout = std::chrono::milliseconds(200);
  EXPECT_EQ(failureOf(client, request), "127.0.0.1:" + std::to_string(server.port()) +
                                            " did not finish answering within 200 ms.");

  // With the time limit cleared, only the cancellation can end the second request.
  request.timeout.reset();
  request.cancellation = std::make_shared<Cancellation>();
  // The jthread joins when it leaves scope, so the canceller cannot outlive the cancellation it
  // holds.
  std::jthread canceller([cancellation = request.cancellation] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancellation->cancel();
  });
  EXPECT_TRUE(failureOf(client, request).ends_with("the request was cancelled"));
}

// What each kind of failure says, and which kind it is.
TEST(CurlHttpClient, StallsOversizedAnswersAndTimeLimitsAreToldApart) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    HttpRequest request;
    RequestError::Cause cause;
    std::string sentenceAfterHost;
  };
  // The 64 KB body gives the server enough to send half before it stalls.
  const std::string big(64 * 1024, 'x');
  const std::vector<Case> cases = {
      {"stall after half the body",
       {.rawBody = big, .stallMidReply = true},
       {.stallLimit = std::chrono::milliseconds(300)},
       RequestError::Cause::Stalled,
       " stopped answering: nothing arrived for 300 ms."},
      {"a drip under the time limit",
       {.rawBody = std::string(100, 'y'), .dripInterval = std::chrono::milliseconds(20)},
       {.timeout = std::chrono::milliseconds(500)},
       RequestError::Cause::TimedOut,
       " did not finish answering within 500 ms."},
      {"a body over the cap",
       {.rawBody = std::string(3 * 1024 * 1024, 'z')},
       {.maxResponseBytes = 1024 * 1024},
       RequestError::Cause::TooLarge,
       " sent an answer larger than 1 MB, so it was not read."},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    const Outcome outcome = outcomeOf(entry.reply, entry.request);
    EXPECT_EQ(outcome.cause, entry.cause);
    EXPECT_EQ(outcome.sentenceAfterHost, entry.sentenceAfterHost);
  }
}

// A model server is silent while it reads the prompt (headers may come at once, the body does
// not); once a streamed answer has begun, silence or a dropped connection breaks it off.
TEST(CurlHttpClient, TheWaitForTheFirstBodyByteIsApartFromStallsMidAnswer) {
  using std::chrono::milliseconds;
  const auto ignore = [](std::string_view) {};
  struct Case {
    const char* name;
    ScriptedReply reply;
    HttpRequest request;
    std::optional<RequestError::Cause> cause;  // none: the whole body arrives
    std::string sentenceAfterHost;             // the start of the sentence
  };
  const std::vector<Case> cases = {
      {"the first byte after the stall limit, within the first-byte limit",
       {.rawBody = "x", .dripInterval = milliseconds(700)},
       {.stallLimit = milliseconds(250), .firstByteLimit = milliseconds(5000)},
       std::nullopt,
       ""},
      {"the same without a first-byte limit",
       {.rawBody = "x", .dripInterval = milliseconds(700)},
       {.stallLimit = milliseconds(250)},
       RequestError::Cause::Stalled,
       " stopped answering: nothing arrived for 250 ms."},
      {"no first byte within the first-byte limit",
       {.rawBody = "x", .dripInterval = milliseconds(3000)},
       {.stallLimit = milliseconds(250), .firstByteLimit = milliseconds(600)},
       RequestError::Cause::Unanswered,
       " did not begin to answer within 600 ms."},
      {"a streamed answer that stalls after it began",
       {.rawBody = std::string(64 * 1024, 's'), .stallMidReply = true},
       {.stallLimit = milliseconds(300),
        .firstByteLimit = milliseconds(5000),
        .onBodyData = ignore},
       RequestError::Cause::BrokenOff,
       " stopped answering: nothing arrived for 300 ms."},
      {"a streamed answer whose connection drops after it began",
       {.rawBody = std::string(64 * 1024, 'c'), .closeMidReply = true},
       {.onBodyData = ignore},
       RequestError::Cause::BrokenOff,
       " broke off in the middle of its answer: "},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    const Outcome outcome = outcomeOf(entry.reply, entry.request);
    EXPECT_EQ(outcome.cause, entry.cause);
    EXPECT_TRUE(outcome.sentenceAfterHost.starts_with(entry.sentenceAfterHost))
        << outcome.sentenceAfterHost;
    // On success the whole scripted body must arrive unchanged.
    EXPECT_EQ(outcome.body, entry.cause ? "" : *entry.reply.rawBody);
  }
}

TEST(CurlHttpClient, TheBodyListenerGetsTheAnswerInOrderButNoRedirectPage) {
  FakeModelServer server;
  // The 307 page's own body must not reach the listener; only the second reply's body is joined
  // below.
  server.addChatReply({.status = 307,
                       .rawBody = "moved to /v1/chat/completions",
                       .headers = {{"Location", "/v1/chat/completions"}}});
  server.addChatReply(
      {.rawBody = "{\"a\":1}\n{\"b\":2}\n", .dripInterval = std::chrono::milliseconds(5)});
  CurlHttpClient client;
  std::vector<std::string> pieces;
  const HttpResponse response = client.send(
      {.method = "POST",
       .url = server.baseUrl() + "/api/chat",
       .onBodyData = [&pieces](std::string_view piece) { pieces.emplace_back(piece); }});
  EXPECT_EQ(response.body, "{\"a\":1}\n{\"b\":2}\n");
  EXPECT_GT(pieces.size(), 1u);
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  EXPECT_EQ(joined, response.body);
}

TEST(CurlHttpClient, ADripThatKeepsArrivingIsNoStall) {
  FakeModelServer server;
  server.addChatReply(
      {.rawBody = std::string(20, 'd'), .dripInterval = std::chrono::milliseconds(40)});
  CurlHttpClient client;
  const HttpResponse response = client.send({.method = "POST",
                                             .url = server.baseUrl() + "/api/chat",
                                             .stallLimit = std::chrono::milliseconds(300)});
  EXPECT_EQ(response.body, std::string(20, 'd'));
}

TEST(CurlHttpClient, RedirectsAreFollowedWithinTheOriginOnly) {
  FakeModelServer elsewhere;
  // Each redirect status points to another server, whose different port makes it a different
  // origin, so each must be refused.
  for (const int status : {307, 302, 308, 301}) {
    SCOPED_TRACE(status);
    FakeModelServer server;
    server.addChatReply({.status = status,
                         .rawBody = "",
                         .headers = {{"Location", elsewhere.baseUrl() + "/api/chat"}}});
    CurlHttpClient client;
    HttpRequest request{.method = "POST",
                        .url = server.baseUrl() + "/api/chat",
                        .body = R"({"email":"private text"})"};
    try {
      client.send(request);
      ADD_FAILURE() << "followed";
    } catch (const RequestError& error) {
      EXPECT_EQ(error.cause(), RequestError::Cause::Refused);
      EXPECT_EQ(std::string(error.what()), server.baseUrl() + " redirected the request to " +
                                               elsewhere.baseUrl() +
                                               ", another server, so it was not sent there.");
    }
  }
  // The private body never reached the other server.
  EXPECT_TRUE(elsewhere.requests().empty());

  FakeModelServer server;
  server.addChatReply(
      {.status = 307, .rawBody = "", .headers = {{"Location", "/v1/chat/completions"}}});
  server.addChatReply({.rawBody = "arrived"});
  CurlHttpClient client;
  const HttpResponse response = client.send(
      {.method = "POST", .url = server.baseUrl() + "/api/chat", .body = R"({"keep":"me"})"});
  EXPECT_EQ(response.body, "arrived");
  EXPECT_EQ(response.finalUrl, server.baseUrl() + "/v1/chat/completions");
  ASSERT_EQ(server.requests().size(), 2u);
  // The 307 resends the original body with the second request.
  EXPECT_EQ(server.requests()[1].body, R"({"keep":"me"})");
}

TEST(CurlHttpClient, OriginsCompareSchemeHostAndPort) {
  // The host is lowercased and the default port 80 is filled in.
  EXPECT_EQ(originOf("http://Example.com/a"), "http://example.com:80");
  EXPECT_EQ(originOf("https://example.com:443/b?c"), "https://example.com:443");
  EXPECT_NE(originOf("http://example.com/"), originOf("https://example.com/"));
  EXPECT_NE(originOf("http://example.com/"), originOf("http://example.com:8080/"));
  EXPECT_NE(originOf("http://example.com/"), originOf("http://example.com.evil.test/"));
  // User information is dropped from the origin.
  EXPECT_EQ(originOf("http://user:pw@example.com/"), "http://example.com:80");
  // Non-http schemes and unparsable text give an empty origin.
  EXPECT_EQ(originOf("ftp://example.com/"), "");
  EXPECT_EQ(originOf("not an address"), "");
}

TEST(CurlHttpClient, AConnectionDroppedMidReplyIsAFailure) {
  FakeModelServer server;
  // There is no body listener here, so the drop is reported as a failure to reach the server
  // rather than as BrokenOff.
  server.addChatReply({.content = "a fairly long reply body", .closeMidReply = true});
  CurlHttpClient client;
  EXPECT_TRUE(failureOf(client, {.method = "POST", .url = server.baseUrl() + "/api/chat"})
                  .starts_with("Could not reach 127.0.0.1:"));
}

}  // namespace
}  // namespace velmora::net
