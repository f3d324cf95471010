#pragma once

#include <functional>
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

// What a running model call is doing, as far as its streamed reply tells.
struct ModelProgress {
  enum class Stage {
    Reading,   // sent; the server loads the model and reads the prompt, saying nothing
    Thinking,  // the model streams its reasoning
    Writing,   // the model streams its answer
  };
  Stage stage = Stage::Reading;
  int tokens = 0;  // of the current stage so far: reasoning or answer pieces

  bool operator==(const ModelProgress&) const = default;
};

using ModelProgressListener = std::function<void(const ModelProgress&)>;

struct StructuredRequest {
  std::vector<ChatMessage> messages;  // in conversation order
  Json jsonSchema;                    // draft 7, every sub-schema written out in place
  // Ends the call early from another thread; none means it runs to its end.
  std::shared_ptr<net::Cancellation> cancellation;
  // Told of every change of stage and of every streamed piece, on the calling thread.
  ModelProgressListener onProgress;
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
  // Has the server read this request's messages ahead of time, so that a later request that
  // begins with them reads only what follows, and keeps the model loaded. The answer does not
  // matter; a failure is thrown as from generateStructured.
  virtual void warmUp(const StructuredRequest& request) { generateStructured(request); }
  // True for a server that keeps only the last prompt it read, so that any other call in
  // between makes it read a warmed-up prompt again.
  virtual bool keepsOnlyLastPrompt() const { return false; }
};

}  // namespace velmora::ai
