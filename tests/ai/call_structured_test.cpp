/*
 * Checks callStructured through a real Ollama client against a fake model server. A reply the
 * schema rejects is shown back to the model with its problems and asked for once more. A second
 * bad reply ends the call with that reply's problems. HTTP errors skip the repair. Each test
 * scripts its replies on the fixture's server before calling.
 */
#include "ai/call_structured.hpp"

#include <gtest/gtest.h>

#include "ai/ollama_client.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::ai {
namespace {

using fakes::FakeModelServer;
namespace s = schema;

// Built once on first use. count has no default, so a reply without it is rejected, while notes
// falls back to an empty array.
const s::Schema& summarySchema() {
  static const s::Schema schema = s::object({
      {"summary", s::string().min(1)},
      {"count", s::integer()},
      {"notes", s::array(s::string()).withDefault(Json::array())},
  });
  return schema;
}

class CallStructuredTest : public ::testing::Test {
 protected:
  Json call() {
    return callStructured(ollama, {{"system", "Summarize."}, {"user", "[emails]"}},
                          summarySchema());
  }
  std::string failure() {
    try {
      call();
    } catch (const Error& error) {
      return error.what();
    }
    return "no failure";
  }

  FakeModelServer server;
  OllamaClient ollama{std::make_shared<net::CurlHttpClient>(),
                      OllamaOptions{.baseUrl = server.baseUrl()}};
};

// The first reply lacks count. The second adds count and an unknown member; the result drops the
// unknown member and fills notes with its default.
TEST_F(CallStructuredTest, ARejectedReplyIsShownBackAndTheSecondOneIsCleaned) {
  server.addChatReply({.content = Json{{"summary", "Two invoices"}}});
  server.addChatReply({.content = Json{{"summary", "Two invoices"}, {"count", 2}, {"extra", 1}}});
  EXPECT_EQ(call(), (Json{{"summary", "Two invoices"}, {"count", 2}, {"notes", Json::array()}}));

  const auto sent = server.chatRequests();
  ASSERT_EQ(sent.size(), 2u);
  const Json& first = sent[0].json["messages"];
  const Json& second = sent[1].json["messages"];
  // Two messages are appended: the rejected reply as the assistant's turn, then the correction
  // request.
  ASSERT_EQ(second.size(), first.size() + 2);
  EXPECT_EQ(second[2], (Json{{"role", "assistant"}, {"content", R"({"summary":"Two invoices"})"}}));
  EXPECT_EQ(second[3]["content"],
            "That output was invalid (count: Required). Return corrected JSON only.");
  EXPECT_EQ(sent[0].json["format"]["$schema"], "http://json-schema.org/draft-07/schema#");
}

TEST_F(CallStructuredTest, TwoBadRepliesNameTheSecondOnesProblems) {
  server.addChatReply({.content = Json{{"summary", ""}, {"count", 1}}});
  server.addChatReply({.content = Json::array()});
  EXPECT_EQ(failure(),
            "The AI did not return valid output: output: Expected object, received array");

  server.addChatReply({.content = Json{{"count", 1}}});
  server.addChatReply({.content = Json{{"summary", 5}, {"count", 1.5}}});
  EXPECT_EQ(failure(),
            "The AI did not return valid output: summary: Expected string, received number; "
            "count: Expected integer, received float");
}

// A 400 is not a rejected reply, so it goes straight to the caller after one request.
TEST_F(CallStructuredTest, ClientErrorsPassThroughWithoutARepairAttempt) {
  server.addChatReply({.status = 400, .rawBody = "bad request"});
  EXPECT_EQ(failure(), "Ollama request failed (400): bad request");
  EXPECT_EQ(server.chatRequests().size(), 1u);
}

}  // namespace
}  // namespace velmora::ai
