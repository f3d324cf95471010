#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai/line_splitter.hpp"
#include "ai/llm_client.hpp"
#include "base/json.hpp"

namespace velmora::ai {

// What an Ollama chat answer said, streamed as lines of JSON or sent as one JSON object.
struct OllamaReply {
  std::string content;     // the answer's pieces joined
  int thinkingPieces = 0;  // reasoning pieces; not part of the answer
  int contentPieces = 0;
  std::optional<std::string> error;  // the server ended the answer with this error
  std::optional<std::string> doneReason;
  std::optional<long long> promptEvalCount;  // prompt tokens the server read
  std::optional<long long> evalCount;        // tokens it wrote
};

// Reads the body of one chat answer as it arrives and tells what the model is doing. One reader
// serves one call; restart() before each HTTP attempt.
class OllamaStreamReader {
 public:
  explicit OllamaStreamReader(ModelProgressListener onProgress)
      : onProgress_(std::move(onProgress)) {}

  // A new attempt: forgets what the last one sent and tells that the server reads the request.
  void restart();
  void feed(std::string_view piece);
  // The whole answer once `body` (all that arrived) ended; none when it was neither lines of
  // JSON objects nor one JSON object.
  std::optional<OllamaReply> finish(const std::string& body);

 private:
  void readLine(std::string_view line);
  void readChunk(const Json& chunk);
  void tell(ModelProgress::Stage stage, int tokens) const;

  ModelProgressListener onProgress_;
  LineSplitter lines_;
  OllamaReply reply_;
  bool unreadable_ = false;
};

}  // namespace velmora::ai
