#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

// How `velmora-cli chat` was asked to run.
struct ChatOptions {
  bool jsonl = false;
  std::string ollamaUrl;
  std::string model = "gpt-oss:20b";
  std::string thinking = "low";  // off, low, medium or high
  std::string timeZone;          // IANA name
  bool allowSameTurnDraftAndSend = false;
};

// Where the defaults come from, gathered by the caller so parsing reads no environment.
struct OptionDefaults {
  std::optional<std::string> storedOllamaUrl;
  std::optional<std::string> ollamaHost;  // $OLLAMA_HOST
  std::string systemTimeZone = "UTC";
};

// Either options or the sentence that says what was wrong with the arguments.
struct ParsedChatOptions {
  std::optional<ChatOptions> options;
  std::string error;
  bool helpRequested = false;
};

// The arguments after "chat".
ParsedChatOptions parseChatOptions(const std::vector<std::string>& args,
                                   const OptionDefaults& defaults);

std::string chatUsage();

}  // namespace velmora::cli
