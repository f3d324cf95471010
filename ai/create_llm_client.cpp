/*
 * Chooses and builds the model client from the saved settings. The managed service and OpenAI both
 * use the OpenAI client with different options, and any other provider gets the Ollama client.
 * Each remote path checks in turn for a saved credential, for its validity where it has a format,
 * and for the matching consent. It stops at the first missing piece with an UnconfiguredClient
 * carrying a sentence the user can act on. The option builders are public so other clients can be
 * built from the same options.
 */
#include "ai/create_llm_client.hpp"

#include "ai/access_code.hpp"
#include "ai/ollama_client.hpp"
#include "ai/openai_client.hpp"
#include "ai/unconfigured_client.hpp"

namespace velmora::ai {
namespace {

int answerWaitMilliseconds(const AiSettings& settings) {
  // Converts minutes to milliseconds: the default 10 gives 600000, and the maximum of 120 gives
  // 7200000, well within int.
  return settings.modelWaitMinutes * 60 * 1000;
}

std::shared_ptr<LlmClient> unconfigured(std::string reason, std::string dataDestination) {
  return std::make_shared<UnconfiguredClient>(std::move(reason), std::move(dataDestination));
}

std::shared_ptr<LlmClient> managedClient(const AiSettings& settings,
                                         std::shared_ptr<net::HttpClient> http,
                                         const std::optional<std::string>& accessCode) {
  // The checks run in a fixed order, so a missing code is reported before a malformed one, and
  // both before missing consent.
  if (!accessCode) {
    return unconfigured(
        "The Velmora AI service is selected but no access code is saved. Open AI settings and "
        "paste the access code you were given.",
        "managed-service");
  }
  const ParsedAccessCode code = parseAccessCode(*accessCode);
  if (!code.ok()) {
    return unconfigured(code.error + " Open AI settings and paste the access code again.",
                        "managed-service");
  }
  if (!settings.managedConsent) {
    return unconfigured(
        "Open AI settings and confirm that email text may be sent through the Velmora AI "
        "service.",
        "managed-service");
  }
  return std::make_shared<OpenAiClient>(std::move(http), managedServiceOptions(code));
}

std::shared_ptr<LlmClient> openAiClient(const AiSettings& settings,
                                        std::shared_ptr<net::HttpClient> http,
                                        const std::optional<std::string>& openAiKey) {
  if (!openAiKey) {
    return unconfigured(
        "OpenAI is selected but no API key is saved. Open AI settings and paste your key.",
        "openai");
  }
  if (!settings.openaiConsent) {
    return unconfigured("Open AI settings and confirm that email text may be sent to OpenAI.",
                        "openai");
  }
  return std::make_shared<OpenAiClient>(std::move(http),
                                        openAiOptions(settings, *openAiKey, settings.openaiModel));
}

}  // namespace

OpenAiOptions managedServiceOptions(const ParsedAccessCode& code) {
  OpenAiOptions options;
  options.apiKey = code.token;
  // The model is always "auto", and no answer wait is set, so these options keep whatever default
  // OpenAiOptions holds.
  options.model = "auto";
  options.baseUrl = code.baseUrl;
  options.dataDestination = "managed-service";
  options.managedService = true;
  return options;
}

OpenAiOptions openAiOptions(const AiSettings& settings, const std::string& key,
                            const std::string& model) {
  OpenAiOptions options;
  options.apiKey = key;
  options.model = model;
  options.baseUrl = settings.openaiBaseUrl;
  options.answerWaitMilliseconds = answerWaitMilliseconds(settings);
  return options;
}

OllamaOptions ollamaOptions(const AiSettings& settings, const std::string& model) {
  OllamaOptions options;
  options.baseUrl = settings.ollamaBaseUrl;
  options.model = model;
  // The thinking level goes through ollamaReasoningEffort together with the model name rather than
  // being copied straight from the settings.
  options.thinking = ollamaReasoningEffort(model, settings.thinking);
  options.answerWaitMilliseconds = answerWaitMilliseconds(settings);
  return options;
}

std::shared_ptr<LlmClient> createLlmClient(const AiSettings& settings,
                                           std::shared_ptr<net::HttpClient> http,
                                           const std::optional<std::string>& openAiKey,
                                           const std::optional<std::string>& accessCode) {
  // Any provider value other than "managed" or "openai" gets the local Ollama client, which needs
  // no key and no consent here.
  if (settings.aiProvider == "managed") return managedClient(settings, std::move(http), accessCode);
  if (settings.aiProvider == "openai") return openAiClient(settings, std::move(http), openAiKey);
  return std::make_shared<OllamaClient>(std::move(http), ollamaOptions(settings, settings.model));
}

}  // namespace velmora::ai
