#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai/llm_client.hpp"
#include "ai/openai_stream.hpp"
#include "net/fetch_with_retry.hpp"
#include "net/http_client.hpp"

namespace velmora::ai {

struct OpenAiOptions {
  std::string apiKey;  // the person's key, or an access code's token
  std::string model = "gpt-4o-mini";
  std::optional<std::string> baseUrl;          // absent: the public OpenAI API
  std::optional<std::string> dataDestination;  // given for the managed service only
  bool managedService = false;                 // its limit codes end retrying; its words are shown
  double temperature = 0;
  // How long the server may take to begin its answer (a local server may load the model and
  // read the prompt first), and once it flows, the longest silence between two pieces.
  int answerWaitMilliseconds = 600000;
  int stallLimitMilliseconds = 60000;
  int listRequestTimeoutMilliseconds = 30000;
  // Waits between HTTP attempts; tests pass one that returns at once.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// LlmClient for OpenAI, servers with the same chat-completions interface and the managed
// service; answers are streamed. The key never appears in an error text, even when a server
// echoes it back.
class OpenAiClient final : public LlmClient {
 public:
  OpenAiClient(std::shared_ptr<net::HttpClient> http, OpenAiOptions options);

  std::string providerName() const override;
  std::string dataDestination() const override;
  Json generateStructured(const StructuredRequest& request) override;
  ConnectionStatus testConnection() override;
  ModelList listModels();

 private:
  net::HttpResponse post(const Json& body, const StructuredRequest& request,
                         OpenAiStreamReader& reader) const;
  // The answer of a successful response, streamed or whole.
  OpenAiReply replyOf(const net::HttpResponse& response, OpenAiStreamReader& reader) const;
  Json answerOf(const OpenAiReply& reply) const;
  net::RetryOptions retryOptions(int maxAttempts) const;
  std::string errorText(const net::HttpResponse& response) const;
  // For a status and the "error" member the server sent with it.
  std::string errorText(int status, const Json& error) const;
  std::string withoutKey(std::string text) const;
  bool isOpenAiItself() const;

  std::shared_ptr<net::HttpClient> http_;
  OpenAiOptions options_;
  std::string baseUrl_;
};

}  // namespace velmora::ai
