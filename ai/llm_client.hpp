#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "net/http_client.hpp"

namespace velmora::ai {

struct ChatMessage {
  std::string role;  // "system", "user" or "assistant"
  std::string content;

  bool operator==(const ChatMessage&) const = default;
};

struct StructuredRequest {
  std::vector<ChatMessage> messages;  // in conversation order
  Json jsonSchema;                    // draft 7, every sub-schema written out in place
  // Ends the call early from another thread; none means it runs to its end.
  std::shared_ptr<net::Cancellation> cancellation;
};

struct ConnectionStatus {
  bool ok = false;
  std::string detail;  // a sentence shown to the user unchanged
};

struct ModelList {
  bool ok = false;
  std::vector<std::string> models;  // sorted for reading
  std::string detail;               // set when ok is false
};

// The one interface to a language model. generateStructured blocks until the model answered
// and throws velmora::Error with a sentence for the user (ModelCallError when the answer never
// arrived or could not be read); testConnection never throws.
// Implementations keep no per-call state, so calls may overlap from several threads.
class LlmClient {
 public:
  virtual ~LlmClient() = default;
  // "ollama", "openai", "openai-compatible" or "not-set-up".
  virtual std::string providerName() const = 0;
  // Where e-mail text goes: "user-own-server", "openai", "other" or "managed-service".
  virtual std::string dataDestination() const = 0;
  // The reply parsed as JSON, not yet checked against the schema.
  virtual Json generateStructured(const StructuredRequest& request) = 0;
  virtual ConnectionStatus testConnection() = 0;
};

}  // namespace velmora::ai
