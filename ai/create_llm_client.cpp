#include "ai/create_llm_client.hpp"

#include "ai/ollama_client.hpp"
#include "ai/unconfigured_client.hpp"

namespace velmora::ai {
namespace {

std::shared_ptr<LlmClient> unconfigured(std::string reason, std::string dataDestination) {
  return std::make_shared<UnconfiguredClient>(std::move(reason), std::move(dataDestination));
}

// This build talks to cloud back ends not yet; their choice stays visible and says so.
constexpr const char* kCloudNotYetAvailable =
    " is not available in this version of Velmora yet. Open AI settings and choose your own "
    "Ollama server.";

std::shared_ptr<LlmClient> managedClient(const AiSettings& settings,
                                         const std::optional<std::string>& accessCode) {
  if (!accessCode) {
    return unconfigured(
        "The Velmora AI service is selected but no access code is saved. Open AI settings and "
        "paste the access code you were given.",
        "managed-service");
  }
  if (!settings.managedConsent) {
    return unconfigured(
        "Open AI settings and confirm that email text may be sent through the Velmora AI "
        "service.",
        "managed-service");
  }
  return unconfigured(std::string("The Velmora AI service") + kCloudNotYetAvailable,
                      "managed-service");
}

std::shared_ptr<LlmClient> openAiClient(const AiSettings& settings,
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
  return unconfigured(std::string("OpenAI") + kCloudNotYetAvailable, "openai");
}

}  // namespace

std::shared_ptr<LlmClient> createLlmClient(const AiSettings& settings,
                                           std::shared_ptr<net::HttpClient> http,
                                           const std::optional<std::string>& openAiKey,
                                           const std::optional<std::string>& accessCode) {
  if (settings.aiProvider == "managed") return managedClient(settings, accessCode);
  if (settings.aiProvider == "openai") return openAiClient(settings, openAiKey);
  OllamaOptions options;
  options.baseUrl = settings.ollamaBaseUrl;
  options.model = settings.model;
  options.thinking = ollamaReasoningEffort(settings.model, settings.thinking);
  return std::make_shared<OllamaClient>(std::move(http), std::move(options));
}

}  // namespace velmora::ai
