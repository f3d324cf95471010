#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai/llm_client.hpp"
#include "ai/service_addresses.hpp"
#include "base/error.hpp"
#include "net/http_client.hpp"

namespace velmora::ai {

struct OllamaOptions {
  std::string baseUrl = kDefaultOllamaUrl;
  std::string model = "gpt-oss:20b";
  std::optional<std::string> thinking;  // "low", "medium" or "high"; absent: not sent
  double temperature = 0;
  int maxOutputTokens = 4096;
  int structuredRequestTimeoutMilliseconds = 180000;
  int listRequestTimeoutMilliseconds = 30000;
  // Waits between HTTP attempts; tests pass one that returns at once.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The model's text was neither JSON nor repairable; the next temperature may do better.
class NonJsonOutputError : public Error {
 public:
  using Error::Error;
};

// The reasoning effort to send for a model and the user's setting ("off", "low", "medium",
// "high"): only models of the gpt-oss family take one.
std::optional<std::string> ollamaReasoningEffort(const std::string& model,
                                                 const std::string& setting);

// True for a plain-http address whose host is not on this machine or a private network.
bool isInsecureRemoteUrl(const std::string& url);

// LlmClient for an Ollama server, spoken to over its own /api/chat and /api/tags.
class OllamaClient final : public LlmClient {
 public:
  OllamaClient(std::shared_ptr<net::HttpClient> http, OllamaOptions options);

  std::string providerName() const override { return "ollama"; }
  std::string dataDestination() const override { return "user-own-server"; }
  Json generateStructured(const StructuredRequest& request) override;
  ConnectionStatus testConnection() override;
  ModelList listModels();

 private:
  Json attempt(const StructuredRequest& request, double temperature);
  Json chatBody(const StructuredRequest& request, double temperature) const;
  std::string endpoint(const char* path) const;

  std::shared_ptr<net::HttpClient> http_;
  OllamaOptions options_;
};

}  // namespace velmora::ai
