#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai/line_splitter.hpp"
#include "ai/llm_client.hpp"
#include "base/json.hpp"

namespace velmora::ai {

// What a chat-completions answer said, streamed as server-sent events or sent as one body.
struct OpenAiReply {
  std::string content;  // the answer's pieces joined
  std::string refusal;  // why the model declined, when it did
  std::string finishReason;
  int thinkingPieces = 0;  // reasoning pieces; not part of the answer
  int contentPieces = 0;
  std::optional<Json> error;  // the "error" member an event carried
  bool unreadable = false;    // an event that was not a JSON object
};

// Reads the server-sent events of one chat answer as they arrive and tells what the model is
// doing. One reader serves one call; restart() before each HTTP attempt.
class OpenAiStreamReader {
 public:
  explicit OpenAiStreamReader(ModelProgressListener onProgress)
      : onProgress_(std::move(onProgress)) {}

  // A new attempt: forgets what the last one sent and tells that the server reads the request.
  void restart();
  void feed(std::string_view piece);
  // The answer once the body ended; none when the body held no events (a server that ignored
  // the request to stream, or an error status), so it is one JSON body.
  std::optional<OpenAiReply> finish();

 private:
  void readLine(std::string_view line);
  void dispatch();
  void readChunk(const Json& chunk);
  void tell(ModelProgress::Stage stage, int tokens) const;

  ModelProgressListener onProgress_;
  LineSplitter lines_;
  std::string data_;  // the data of the event still arriving
  bool inEvent_ = false;
  bool sawEvent_ = false;
  bool done_ = false;
  OpenAiReply reply_;
};

}  // namespace velmora::ai
