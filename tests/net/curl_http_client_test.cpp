#include "net/curl_http_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/error.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::net {
namespace {

using fakes::FakeModelServer;
using fakes::ScriptedReply;

std::string failureOf(HttpClient& client, const HttpRequest& request) {
  try {
    client.send(request);
  } catch (const Error& error) {
    return error.what();
  }
  return "no failure";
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
  EXPECT_EQ(failureOf(client, {.url = "ftp://files.example.com/x"}),
            "Could not reach files.example.com: only http and https addresses can be requested");
  EXPECT_EQ(failureOf(client, {.url = "file:///etc/passwd"}),
            "Could not reach file:///etc/passwd: only http and https addresses can be requested");
}

TEST(CurlHttpClient, TimeLimitAndCancellationEndARequestThatHangs) {
  FakeModelServer server;
  server.addChatReply({.content = "late", .delay = std::chrono::seconds(30), .repeat = true});
  CurlHttpClient client;
  HttpRequest request{.method = "POST", .url = server.baseUrl() + "/api/chat", .body = "{}"};
  request.timeout = std::chrono::milliseconds(200);
  EXPECT_TRUE(failureOf(client, request).starts_with("Could not reach 127.0.0.1:"));

  request.timeout.reset();
  request.cancellation = std::make_shared<Cancellation>();
  std::jthread canceller([cancellation = request.cancellation] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancellation->cancel();
  });
  EXPECT_TRUE(failureOf(client, request).ends_with("the request was cancelled"));
}

TEST(CurlHttpClient, AConnectionDroppedMidReplyIsAFailure) {
  FakeModelServer server;
  server.addChatReply({.content = "a fairly long reply body", .closeMidReply = true});
  CurlHttpClient client;
  EXPECT_TRUE(failureOf(client, {.method = "POST", .url = server.baseUrl() + "/api/chat"})
                  .starts_with("Could not reach 127.0.0.1:"));
}

}  // namespace
}  // namespace velmora::net
