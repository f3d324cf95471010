/*
 * Parses the arguments after "chat" into ChatOptions. The Ollama address starts from the stored
 * setting, then $OLLAMA_HOST, then localhost, and the time zone from the system's. Flags stand
 * alone; every other option takes the next argument as its value and is checked before use, and
 * the first bad argument ends parsing with a sentence for the person.
 */
#include "cli/chat_options.hpp"

#include <algorithm>
#include <array>

#include "cli/option_defaults.hpp"

namespace velmora::cli {
namespace {

constexpr std::array<const char*, 4> kThinkingLevels = {"off", "low", "medium", "high"};

bool isThinkingLevel(const std::string& value) {
  return std::find(kThinkingLevels.begin(), kThinkingLevels.end(), value) != kThinkingLevels.end();
}

ParsedChatOptions failure(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

std::string chatUsage() {
  return "usage: velmora-cli chat [--jsonl] [--ollama-url URL] [--model NAME]\n"
         "                        [--thinking off|low|medium|high] [--time-zone ZONE]\n"
         "                        [--allow-same-turn-draft-and-send]\n";
}

ParsedChatOptions parseChatOptions(const std::vector<std::string>& args,
                                   const OptionDefaults& defaults) {
  ChatOptions options;
  options.ollamaUrl = defaults.storedOllamaUrl.value_or(
      defaults.ollamaHost ? ollamaUrlFromHost(*defaults.ollamaHost) : "http://localhost:11434");
  options.timeZone = defaults.systemTimeZone;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Help wins even after other options, with no options and no error.
    if (option == "--help" || option == "-h") return {std::nullopt, "", true};
    if (option == "--jsonl") {
      options.jsonl = true;
      continue;
    }
    if (option == "--allow-same-turn-draft-and-send") {
      options.allowSameTurnDraftAndSend = true;
      continue;
    }
    // An unknown option or a valued option given last both end here, which is why the sentence
    // names both cases.
    if (i + 1 >= args.size())
      return failure("The option " + option + " needs a value or is unknown.");
    const std::string& value = args[++i];
    if (option == "--ollama-url") {
      // Only the presence of "://" is checked here.
      if (value.find("://") == std::string::npos) {
        return failure("The Ollama address \"" + value + "\" must start with http:// or https://.");
      }
      options.ollamaUrl = value;
    } else if (option == "--model") {
      if (value.empty()) return failure("The model name must not be empty.");
      options.model = value;
    } else if (option == "--thinking") {
      if (!isThinkingLevel(value)) {
        return failure("--thinking takes off, low, medium or high, not \"" + value + "\".");
      }
      options.thinking = value;
    } else if (option == "--time-zone") {
      if (!isKnownTimeZone(value)) return failure("\"" + value + "\" is not a known time zone.");
      options.timeZone = value;
    } else {
      // An unknown option has already consumed the following argument as its value before it is
      // refused.
      return failure("Unknown option " + option + ".");
    }
  }
  return {options, ""};
}

}  // namespace velmora::cli
