#pragma once

#include <string>
#include <vector>

#include "ai/llm_client.hpp"
#include "base/json.hpp"

namespace velmora::ai {

// The conversation as chat interfaces take it: [{"role", "content"}, ...].
Json chatMessagesJson(const std::vector<ChatMessage>& messages);

// The model's text as JSON, mended by repairJson when it was cut off; discarded when neither
// works.
Json parseModelText(const std::string& content);

}  // namespace velmora::ai
