#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "tests/fakes/chat_call.hpp"
#include "tests/fakes/chat_wire.hpp"
#include "tests/fakes/loopback_http.hpp"
#include "tests/fakes/model_script.hpp"
#include "tests/fakes/realistic_model.hpp"
#include "tests/fakes/realistic_options.hpp"
#include "tests/fakes/serving_slot.hpp"

namespace velmora::fakes {

// What one chat request to the realistic server went through.
struct ServedChat {
  std::string path;
  int status = 200;
  bool streamed = false;
  std::optional<int> numCtx;         // as the request asked; none when it did not
  std::optional<int> numPredict;     // the answer's limit as the request asked
  std::string userText;              // the start of the last user message; empty for a warm-up
  int promptTokens = 0;              // the whole rendered prompt
  int windowTokens = 0;              // what the context window held
  int cachedTokens = 0;              // taken from the prompt cache
  int readTokens = 0;                // read; fewer than window minus cached when it was cancelled
  bool reloaded = false;             // the model was loaded for it
  int answerTokens = 0;              // thinking and answer tokens written
  std::string doneReason;            // "stop" or "length"; empty when the reply did not finish
  bool cut = false;                  // the window dropped the prompt's start
  bool cancelled = false;            // the client hung up before the reply was finished
  double simulatedMilliseconds = 0;  // loading, reading and writing, in the model's time
  double realMilliseconds = 0;       // holding the slot, on the wall clock
  double waitedMilliseconds = 0;     // waiting for the slot, on the wall clock
};

// The members by their names above; numCtx and numPredict are null when the request sent none.
Json toJson(const ServedChat& served);

// The chat endpoints of a model server that behaves like a real one: one model with one slot
// and a prompt cache of one entry, loading, reading and writing at the options' speeds, cutting
// a long prompt to its context window, streaming or staying silent as asked. The reply texts
// come from the script; a prompt that lost its start gets `{}` and leaves the script's reply
// unused.
class RealisticChat {
 public:
  RealisticChat(RealisticOptions options, ReplySource& replies);

  // Answers one chat request on `connection`; false when the connection must close.
  bool answer(HttpConnection& connection, const HttpRequest& request, ChatApi api);

  std::vector<ServedChat> served() const;

 private:
  struct Job;

  bool serve(HttpConnection& connection, Job& job);
  bool load(HttpConnection& connection, Job& job);
  bool read(HttpConnection& connection, Job& job);
  bool write(HttpConnection& connection, Job& job);
  bool stream(HttpConnection& connection, Job& job);
  bool writeWhole(HttpConnection& connection, Job& job);
  bool reject(HttpConnection& connection, ServedChat record, int status, const Json& body);
  int contextFor(const ChatCall& call, ChatApi api) const;
  void record(ServedChat served);

  const RealisticOptions options_;
  ReplySource& replies_;
  const SimulatedClock clock_;
  ServingSlot slot_;
  LoadedModel model_;  // used only by the request holding the slot

  mutable std::mutex mutex_;
  std::vector<ServedChat> served_;
};

}  // namespace velmora::fakes
