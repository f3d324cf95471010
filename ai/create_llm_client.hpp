#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ai/access_code.hpp"
#include "ai/ai_settings.hpp"
#include "ai/llm_client.hpp"
#include "ai/ollama_client.hpp"
#include "ai/openai_client.hpp"
#include "net/http_client.hpp"

namespace velmora::ai {

// The model client the settings choose. Pass the saved OpenAI key only while the settings
// select OpenAI and the saved access code only while they select the managed service. When
// something needed is missing the result is an UnconfiguredClient whose reason says what to
// do; it never throws.
// The client options each back end is built with; the settings dialog builds short-lived
// clients from the same options to list models and test a connection.
OpenAiOptions managedServiceOptions(const ParsedAccessCode& code);
OpenAiOptions openAiOptions(const AiSettings& settings, const std::string& key,
                            const std::string& model);
OllamaOptions ollamaOptions(const AiSettings& settings, const std::string& model);

std::shared_ptr<LlmClient> createLlmClient(const AiSettings& settings,
                                           std::shared_ptr<net::HttpClient> http,
                                           const std::optional<std::string>& openAiKey,
                                           const std::optional<std::string>& accessCode);

}  // namespace velmora::ai
