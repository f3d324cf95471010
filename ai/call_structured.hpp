#pragma once

#include <vector>

#include "ai/llm_client.hpp"
#include "base/schema.hpp"

namespace velmora::ai {

// Asks the model for JSON fitting the schema and returns it checked and cleaned (unknown
// members dropped, defaults filled). A reply that does not fit is shown back to the model with
// its problems, up to `attempts` model calls in all; then it fails with
// "The AI did not return valid output: {problems}". Errors of the client pass through.
Json callStructured(LlmClient& llm, std::vector<ChatMessage> messages, const schema::Schema& schema,
                    int attempts = 2);

}  // namespace velmora::ai
