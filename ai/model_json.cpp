/*
 * Helpers shared by the model clients: they build the chat message array and parse server replies
 * and model text as JSON, using the library's non-throwing parse so that a failure yields a
 * discarded value.
 */
#include "ai/model_json.hpp"

#include "ai/repair_json.hpp"
#include "base/json_depth.hpp"
#include "base/utf8.hpp"

namespace velmora::ai {

Json chatMessagesJson(const std::vector<ChatMessage>& messages) {
  Json json = Json::array();
  for (const ChatMessage& message : messages) {
    json.push_back({{"role", message.role}, {"content", message.content}});
  }
  return json;
}

std::string textMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

Json parseReplyObject(std::string_view text) {
  Json parsed = Json::parse(utf8::sanitize(text), nullptr, false);
  if (!parsed.is_object() || !nestingAtMost(parsed)) return Json(Json::value_t::discarded);
  return parsed;
}

Json parseModelText(const std::string& content) {
  // There is no UTF-8 sanitising or depth check here, so callers such as answerOf check the
  // nesting themselves.
  Json parsed = Json::parse(content, nullptr, false);
  if (parsed.is_discarded()) {
    if (const auto repaired = repairJson(content)) parsed = Json::parse(*repaired);
  }
  return parsed;
}

}  // namespace velmora::ai
