#include "ai/model_json.hpp"

#include "ai/repair_json.hpp"

namespace velmora::ai {

Json chatMessagesJson(const std::vector<ChatMessage>& messages) {
  Json json = Json::array();
  for (const ChatMessage& message : messages) {
    json.push_back({{"role", message.role}, {"content", message.content}});
  }
  return json;
}

Json parseModelText(const std::string& content) {
  Json parsed = Json::parse(content, nullptr, false);
  if (parsed.is_discarded()) {
    if (const auto repaired = repairJson(content)) parsed = Json::parse(*repaired);
  }
  return parsed;
}

}  // namespace velmora::ai
