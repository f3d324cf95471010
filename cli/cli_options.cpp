/*
 * Parses the arguments of "chat" and "serve" into CliOptions and builds their usage texts. Model
 * options go into SettingsOverrides, which replace the saved AI settings for this run only; the
 * time zone, the port and the jsonl flag live on CliOptions itself. Flags stand alone, every other
 * option takes the next argument as its value, and options of one command (--jsonl for chat,
 * --port for serve) are unknown under the other. The first bad argument ends parsing with a
 * sentence for the person.
 */
#include "cli/cli_options.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "cli/option_defaults.hpp"

namespace velmora::cli {
namespace {

constexpr std::array<const char*, 4> kThinkingLevels = {"off", "low", "medium", "high"};
constexpr std::array<const char*, 3> kBackEnds = {"ollama", "openai", "managed"};

bool hasScheme(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// Picking OpenAI on the command line is the consent for this run that the dialog's box gives.
void selectBackEnd(app::SettingsOverrides& overrides, const std::string& backEnd) {
  // The consent is set only when OpenAI is picked; picking another back end later does not clear
  // it.
  overrides.aiProvider = backEnd;
  if (backEnd == "openai") overrides.openaiConsent = true;
}

constexpr const char* kModelOptions =
    "  --ai BACK-END        ollama, openai or managed (default: the saved settings); choosing\n"
    "                       openai here agrees that email text goes to OpenAI for this run\n"
    "  --ollama-url URL     the Ollama server (default: the saved settings, $OLLAMA_HOST,\n"
    "                       http://localhost:11434)\n"
    "  --openai-url URL     a server with OpenAI's interface instead of OpenAI; implies\n"
    "                       --ai openai. The key comes from $OPENAI_API_KEY or the one saved\n"
    "                       in the AI settings, never from the command line\n"
    "  --model NAME         the model of the back end in use (default: the saved settings)\n"
    "  --thinking LEVEL     off, low, medium or high, for gpt-oss models (default: low)\n"
    "  --time-zone ZONE     the IANA zone for \"today\" and dates (default: the system's)\n"
    "  --allow-same-turn-draft-and-send\n"
    "                       let one request both draft replies and send them\n";

bool isThinkingLevel(const std::string& value) {
  return std::find(kThinkingLevels.begin(), kThinkingLevels.end(), value) != kThinkingLevels.end();
}

ParsedCliOptions failure(std::string error) {
  return {std::nullopt, std::move(error)};
}

std::optional<int> portNumber(const std::string& value) {
  int port = -1;
  // from_chars with a full-length check: "8080x" stops early, "-1" is parsed but out of range,
  // "99999" is out of range, and "" fails to parse.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

}  // namespace

std::string generalUsage() {
  return "usage: velmora-cli chat [--jsonl] [model options]\n"
         "       velmora-cli serve [--port N] [model options]\n"
         "       velmora-cli gmail connect|disconnect|status\n"
         "       velmora-cli outlook connect|disconnect|status\n"
         "       velmora-cli imap connect|disconnect|status\n"
         "       velmora-cli activity [--csv FILE]\n"
         "velmora-cli COMMAND --help says more.\n";
}

std::string usage(CliCommand command) {
  // Every command other than Serve gets the chat usage.
  if (command == CliCommand::Serve) {
    return std::string(
               "usage: velmora-cli serve [--port N] [model options]\n"
               "Shows Velmora's page in your browser, on this computer only (127.0.0.1).\n"
               "  --port N             the port to listen on (default: a free one)\n") +
           kModelOptions;
  }
  return std::string(
             "usage: velmora-cli chat [--jsonl] [model options]\n"
             "Talks with Velmora in the terminal.\n"
             "  --jsonl              one JSON command per input line, one JSON event per output\n"
             "                       line, for scripts (docs/events.md)\n") +
         kModelOptions;
}

ParsedCliOptions parseCliOptions(CliCommand command, const std::vector<std::string>& args,
                                 const OptionDefaults& defaults) {
  CliOptions options;
  options.command = command;
  options.timeZone = defaults.systemTimeZone;
  options.openAiKey = defaults.openAiKey;
  // $OLLAMA_HOST counts only while the saved settings name no server of their own.
  if (!defaults.storedOllamaUrl && defaults.ollamaHost) {
    options.overrides.ollamaBaseUrl = ollamaUrlFromHost(*defaults.ollamaHost);
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") return {std::nullopt, "", true};
    // Under serve, --jsonl falls through and is refused as an unknown option after consuming the
    // next argument.
    if (option == "--jsonl" && command == CliCommand::Chat) {
      options.jsonl = true;
      continue;
    }
    // This flag is accepted by both commands.
    if (option == "--allow-same-turn-draft-and-send") {
      options.overrides.allowSameTurnDraftAndSend = true;
      continue;
    }
    if (i + 1 >= args.size())
      return failure("The option " + option + " needs a value or is unknown.");
    const std::string& value = args[++i];
    if (option == "--ai") {
      if (std::find(kBackEnds.begin(), kBackEnds.end(), value) == kBackEnds.end()) {
        return failure("--ai takes ollama, openai or managed, not \"" + value + "\".");
      }
      selectBackEnd(options.overrides, value);
    } else if (option == "--ollama-url") {
      if (!hasScheme(value)) {
        return failure("The Ollama address \"" + value + "\" must start with http:// or https://.");
      }
      options.overrides.ollamaBaseUrl = value;
    } else if (option == "--openai-url") {
      if (!hasScheme(value)) {
        return failure("The server address \"" + value + "\" must start with http:// or https://.");
      }
      options.overrides.openaiBaseUrl = value;
      // --openai-url implies openai only when --ai came earlier with no choice yet; "--ai ollama
      // --openai-url URL" keeps ollama, while "--openai-url URL --ai ollama" ends with ollama
      // chosen by the later option.
      if (!options.overrides.aiProvider) selectBackEnd(options.overrides, "openai");
    } else if (option == "--model") {
      if (value.empty()) return failure("The model name must not be empty.");
      options.overrides.model = value;
    } else if (option == "--thinking") {
      if (!isThinkingLevel(value)) {
        return failure("--thinking takes off, low, medium or high, not \"" + value + "\".");
      }
      options.overrides.thinking = value;
    } else if (option == "--time-zone") {
      if (!isKnownTimeZone(value)) return failure("\"" + value + "\" is not a known time zone.");
      options.timeZone = value;
    } else if (option == "--port" && command == CliCommand::Serve) {
      const std::optional<int> port = portNumber(value);
      if (!port) return failure("--port takes a number from 0 to 65535, not \"" + value + "\".");
      options.port = *port;
    } else {
      return failure("Unknown option " + option + ".");
    }
  }
  return {options, ""};
}

}  // namespace velmora::cli
