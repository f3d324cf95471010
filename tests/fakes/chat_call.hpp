#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/json.hpp"
#include "tests/fakes/chat_wire.hpp"
#include "tests/fakes/realistic_model.hpp"

namespace velmora::fakes {

// What a chat request asks for, read from its body.
struct ChatCall {
  std::string model;
  Json messages = Json::array();
  bool stream = true;
  std::optional<int> numCtx;     // Ollama's options.num_ctx as sent
  std::optional<int> maxTokens;  // options.num_predict, or max_tokens / max_completion_tokens
  SimulatedTime keepAlive = kDefaultKeepAlive;
  bool includeUsage = false;  // stream_options.include_usage
};

// The call, or the sentence the server answers with status 400. Ollama streams unless told not
// to; the OpenAI-compatible endpoints only when told to.
std::variant<ChatCall, std::string> readChatCall(const Json& body, ChatApi api);

}  // namespace velmora::fakes
