#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace velmora::fakes {

// One scripted answer to a chat request.
struct ScriptedReply {
  int status = 200;
  // The model's text, wrapped in the endpoint's own reply shape. A JSON value that is not a
  // string is sent as its compact text.
  std::optional<Json> content;
  // What the model thinks before it answers (Ollama's message.thinking).
  std::optional<std::string> thinking;
  // The whole response body, sent as it is (wrong shapes, HTML pages, invalid UTF-8).
  std::optional<std::string> rawBody;
  std::string doneReason = "stop";
  int evalCount = 42;
  std::chrono::milliseconds delay{0};
  bool closeMidReply = false;  // send half the body, then drop the connection
  bool stallMidReply = false;  // send half the body, then nothing until the server stops
  // Send the body one byte at a time with this pause between bytes.
  std::chrono::milliseconds dripInterval{0};
  std::vector<std::pair<std::string, std::string>> headers;
  // Scripted mode: answer only requests whose last user message contains this text (any case).
  std::optional<std::string> match;
  bool repeat = false;  // stays available after it was used
  // Answers a warm-up (see isWarmUp). Warm-ups claim only these, and get
  // `{}` when none is left, so a script's replies are kept for the requests they were written for.
  bool warmUp = false;
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string body;
  Json json;                  // the body parsed, or null
  std::string authorization;  // the Authorization header, empty when none was sent
};

ScriptedReply scriptedReplyFromJson(const Json& entry);
ReceivedRequest receivedRequest(std::string method, std::string path, std::string body,
                                std::string authorization);

// The text of the last user message of a chat body; empty when it has none.
std::string lastUserMessage(const Json& body);
// A chat body whose messages have no user message: a client reading instructions ahead.
bool isWarmUp(const Json& body);
// A reply's content as the model's text: a string as it is, any other JSON as its compact text.
std::string contentText(const Json& content);

// What the realistic endpoints need from the script: each chat request is recorded, and its
// reply claimed in the same step, so a reply a test adds after seeing the request goes to the
// next one.
class ReplySource {
 public:
  virtual ~ReplySource() = default;
  // Records the request and, unless `claimReply` is false, claims the first unused reply whose
  // match fits its last user message (a warm-up reply for a request without one).
  virtual std::optional<ScriptedReply> recordRequest(ReceivedRequest request, bool claimReply) = 0;
};

}  // namespace velmora::fakes
