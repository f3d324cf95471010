#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ai/llm_client.hpp"
#include "base/json.hpp"

namespace velmora::ai {

// The conversation as chat interfaces take it: [{"role", "content"}, ...].
Json chatMessagesJson(const std::vector<ChatMessage>& messages);

// A text member of a JSON object; empty when missing or not text.
std::string textMember(const Json& object, const char* name);

// A reply from a model server as a JSON object (ill-formed UTF-8 replaced); discarded when it is
// not one or nests too deeply to walk safely.
Json parseReplyObject(std::string_view text);

// The model's text as JSON, mended by repairJson when it was cut off; discarded when neither
// works.
Json parseModelText(const std::string& content);

}  // namespace velmora::ai
