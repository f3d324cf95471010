/*
 * Checks parseCliOptions for the chat command: --ai and --openai-url set overrides for one run,
 * and bad values or unknown options give no options and a one-sentence error.
 */
#include "cli/cli_options.hpp"

#include <gtest/gtest.h>

namespace velmora::cli {
namespace {

TEST(CliOptions, TheBackEndCanBeChosenForOneRun) {
  OptionDefaults defaults;
  // The key comes only from the defaults; every case checks that parsing leaves it unchanged.
  defaults.openAiKey = "sk-from-the-environment";
  // Choosing openai, or giving only --openai-url, implies the openai provider and sets
  // openaiConsent to true. managed and ollama leave consent unset, and an explicit --ai wins over
  // the provider the URL would imply.
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> provider;
    std::optional<std::string> openaiUrl;
    std::optional<bool> consent;
  } cases[] = {
      {{}, std::nullopt, std::nullopt, std::nullopt},
      {{"--ai", "openai"}, "openai", std::nullopt, true},
      {{"--ai", "managed"}, "managed", std::nullopt, std::nullopt},
      {{"--openai-url", "http://127.0.0.1:8000/v1"}, "openai", "http://127.0.0.1:8000/v1", true},
      {{"--ai", "ollama", "--openai-url", "https://gw.example/v1"},
       "ollama",
       "https://gw.example/v1",
       std::nullopt},
  };
  // With no arguments there are no overrides at all.
  for (const auto& [args, provider, openaiUrl, consent] : cases) {
    const ParsedCliOptions parsed = parseCliOptions(CliCommand::Chat, args, defaults);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->overrides.aiProvider, provider);
    EXPECT_EQ(parsed.options->overrides.openaiBaseUrl, openaiUrl);
    EXPECT_EQ(parsed.options->overrides.openaiConsent, consent);
    EXPECT_EQ(parsed.options->openAiKey, "sk-from-the-environment");
  }
}

TEST(CliOptions, BadBackEndsAndAddressesAreRefusedWithASentence) {
  // The key is refused as an unknown option, so it can only come from the defaults, never from the
  // command line.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--ai", "claude"}, "--ai takes ollama, openai or managed, not \"claude\"."},
      {{"--openai-url", "gw.example/v1"},
       "The server address \"gw.example/v1\" must start with http:// or https://."},
      {{"--openai-key", "sk-secret"}, "Unknown option --openai-key."},
  };
  for (const auto& [args, error] : cases) {
    const ParsedCliOptions parsed = parseCliOptions(CliCommand::Chat, args, {});
    // On error the options are empty and the sentence is in error.
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, error);
  }
}

}  // namespace
}  // namespace velmora::cli
