#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "ai/llm_client.hpp"
#include "ai/model_call.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::ai {

// A model may be silent past the stall limit until its wait for the answer ends, but not longer;
// then it is not asked again, and the sentence says what to do. For either client: makeClient
// builds one from its options.
template <typename Options, typename MakeClient>
void checkTheWaitForTheAnswer(fakes::FakeModelServer& server, MakeClient makeClient) {
  const StructuredRequest request{{{"user", "show me the last 5 emails"}},
                                  Json{{"type", "object"}}};
  Options options;
  options.stallLimitMilliseconds = 200;
  options.answerWaitMilliseconds = 5000;
  server.addChatReply({.content = "{}", .delay = std::chrono::milliseconds(700)});
  EXPECT_EQ(makeClient(options).generateStructured(request), Json::object());

  options.answerWaitMilliseconds = 1000;
  server.addChatReply({.content = "{}", .delay = std::chrono::seconds(5), .repeat = true});
  auto slow = makeClient(options);
  try {
    slow.generateStructured(request);
    ADD_FAILURE() << "no failure";
  } catch (const ModelCallError& error) {
    EXPECT_EQ(error.cause(), ModelCallError::Cause::TooSlow);
    EXPECT_EQ(std::string(error.what()),
              "Your AI model needed longer than 1 second to begin its answer, so I stopped "
              "waiting. A smaller model answers sooner; or allow more time in AI settings under "
              "\"Slow computer: wait up to\".");
  }
  EXPECT_EQ(server.chatRequests().size(), 2u);  // not sent again, not at another temperature
}

}  // namespace velmora::ai
