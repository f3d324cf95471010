#pragma once

#include <memory>

#include "cli/chat_options.hpp"
#include "core/conversation/assistant_controller.hpp"

namespace velmora::cli {

// A controller over a fresh demo mailbox and the Ollama server the options name. Demo changes
// are not written to the activity log.
std::unique_ptr<AssistantController> makeChatController(const ChatOptions& options);

}  // namespace velmora::cli
