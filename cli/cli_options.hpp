#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app_shell.hpp"

namespace velmora::cli {

enum class CliCommand { Chat, Serve };

// How `velmora-cli chat` or `velmora-cli serve` was asked to run. The model options replace
// the stored AI settings for this run only.
struct CliOptions {
  CliCommand command = CliCommand::Chat;
  bool jsonl = false;  // chat
  int port = 0;        // serve; 0 picks a free one
  app::SettingsOverrides overrides;
  std::optional<std::string> openAiKey;  // from $OPENAI_API_KEY, never from the arguments
  std::string timeZone;                  // IANA name
};

// Where the defaults come from, gathered by the caller so parsing reads no environment.
struct OptionDefaults {
  std::optional<std::string> storedOllamaUrl;
  std::optional<std::string> ollamaHost;  // $OLLAMA_HOST
  std::optional<std::string> openAiKey;   // $OPENAI_API_KEY
  std::string systemTimeZone = "UTC";
};

// Either options or the sentence that says what was wrong with the arguments.
struct ParsedCliOptions {
  std::optional<CliOptions> options;
  std::string error;
  bool helpRequested = false;
};

// The arguments after the command's name.
ParsedCliOptions parseCliOptions(CliCommand command, const std::vector<std::string>& args,
                                 const OptionDefaults& defaults);

std::string usage(CliCommand command);
std::string generalUsage();

}  // namespace velmora::cli
