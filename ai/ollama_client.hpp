#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ai/context_window.hpp"
#include "ai/llm_client.hpp"
#include "ai/ollama_stream.hpp"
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
  // How long the server may take to begin its answer: it loads the model and reads the prompt in
  // silence, which takes minutes on a computer without a large graphics card.
  int answerWaitMilliseconds = 600000;
  // Once the answer flows, the longest silence between two pieces.
  int stallLimitMilliseconds = 60000;
  // How long the server keeps the model loaded after a request.
  std::string keepAlive = "30m";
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

// LlmClient for an Ollama server, spoken to over its own /api/chat, /api/show and /api/tags.
// Answers are streamed; every request asks for a context window that holds it.
class OllamaClient final : public LlmClient {
 public:
  OllamaClient(std::shared_ptr<net::HttpClient> http, OllamaOptions options);

  std::string providerName() const override { return "ollama"; }
  std::string dataDestination() const override { return "user-own-server"; }
  Json generateStructured(const StructuredRequest& request) override;
  // Sends the request as generateStructured would, with an answer of one token.
  void warmUp(const StructuredRequest& request) override;
  // The server keeps one prompt in its cache.
  bool keepsOnlyLastPrompt() const override { return true; }
  ConnectionStatus testConnection() override;
  ModelList listModels();

 private:
  ContextBudget budgetFor(const StructuredRequest& request);
  std::optional<int> modelContextLimit(const std::shared_ptr<net::Cancellation>& cancellation);
  Json chatBody(const StructuredRequest& request, double temperature,
                const ContextBudget& budget) const;
  // Sends one chat body asking for a window of numCtx tokens and reads the streamed answer;
  // throws ModelCallError when there is none to use.
  OllamaReply chat(const StructuredRequest& request, const Json& body, int numCtx);
  net::HttpResponse post(const Json& body, const std::shared_ptr<net::Cancellation>& cancellation,
                         OllamaStreamReader& reader) const;
  std::string endpoint(const char* path) const;

  std::shared_ptr<net::HttpClient> http_;
  OllamaOptions options_;
  ContextWindowSizer contextWindow_;
  std::mutex limitMutex_;
  // The model's own context limit once read: the number, or none when the server gave none.
  std::optional<std::optional<int>> modelLimit_;
};

}  // namespace velmora::ai
