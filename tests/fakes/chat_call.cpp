/*
 * Reads a fake chat server's request body into a ChatCall, using either Ollama's or the
 * OpenAI-compatible field names. The helpers accept a field only when it has the expected JSON
 * type, so a missing or mistyped value falls back to a default instead of failing. Only a
 * non-object body, a non-list messages field or an unparsable keep_alive produce an error string.
 */
#include "tests/fakes/chat_call.hpp"

#include <algorithm>

namespace velmora::fakes {
namespace {

// The clamp to ±1e9 keeps a huge value such as 1e20 from overflowing int in the cast; fractions
// are truncated, so 2.9 becomes 2.
std::optional<int> wholeNumber(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_number()) return std::nullopt;
  return static_cast<int>(std::clamp(object[key].get<double>(), -1e9, 1e9));
}

bool flag(const Json& object, const char* key, bool otherwise) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_boolean()) return otherwise;
  return object[key].get<bool>();
}

std::optional<int> positive(std::optional<int> value) {
  return value && *value > 0 ? value : std::nullopt;
}

std::optional<int> notNegative(std::optional<int> value) {
  return value && *value >= 0 ? value : std::nullopt;
}

}  // namespace

std::variant<ChatCall, std::string> readChatCall(const Json& body, ChatApi api) {
  if (!body.is_object()) return std::string("the request body is not a JSON object");
  ChatCall call;
  if (body.contains("model") && body["model"].is_string()) call.model = body["model"];
  if (body.contains("messages")) {
    if (!body["messages"].is_array()) return std::string("messages must be a list");
    call.messages = body["messages"];
  }
  // When stream is absent or not a boolean, streaming defaults to on for Ollama and off for the
  // OpenAI-compatible API.
  call.stream = flag(body, "stream", api == ChatApi::ollama);
  if (api == ChatApi::openAi) {
    // max_completion_tokens wins; max_tokens is read only when the former is absent, negative or
    // not a number.
    call.maxTokens = notNegative(wholeNumber(body, "max_completion_tokens"));
    if (!call.maxTokens) call.maxTokens = notNegative(wholeNumber(body, "max_tokens"));
    call.includeUsage =
        body.contains("stream_options") && flag(body["stream_options"], "include_usage", false);
    return call;
  }
  const Json options = body.contains("options") ? body["options"] : Json::object();
  // num_ctx must be above zero, while num_predict may be zero; any other value leaves the field
  // unset.
  call.numCtx = positive(wholeNumber(options, "num_ctx"));
  call.maxTokens = notNegative(wholeNumber(options, "num_predict"));
  // A null keep_alive keeps the default, as an absent one does.
  if (body.contains("keep_alive") && !body["keep_alive"].is_null()) {
    const auto keepAlive = parseKeepAlive(body["keep_alive"]);
    if (!keepAlive) return "time: invalid duration " + body["keep_alive"].dump();
    call.keepAlive = *keepAlive;
  }
  return call;
}

}  // namespace velmora::fakes
