#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace httplib {
class Server;
class Request;
class Response;
}  // namespace httplib

namespace velmora::fakes {

// One scripted answer to a chat request.
struct ScriptedReply {
  int status = 200;
  // The model's text, wrapped in the endpoint's own reply shape. A JSON value that is not a
  // string is sent as its compact text.
  std::optional<Json> content;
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
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string body;
  Json json;                  // the body parsed, or null
  std::string authorization;  // the Authorization header, empty when none was sent
};

// A model server on 127.0.0.1 that speaks Ollama's /api/chat and /api/tags and the
// OpenAI-compatible /chat/completions and /models, answering from a script. Chat requests take
// the first unused reply whose match fits; with none left they get a 500 that says so.
class FakeModelServer {
 public:
  explicit FakeModelServer(int port = 0);
  ~FakeModelServer();
  FakeModelServer(const FakeModelServer&) = delete;
  FakeModelServer& operator=(const FakeModelServer&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const;

  void setModels(std::vector<std::string> names);
  // Replaces the model list answer (status and body) with a scripted one.
  void setModelListReply(ScriptedReply reply);
  void addChatReply(ScriptedReply reply);
  // {"models":[...], "modelList": {"status":..., "body":...},
  //  "chat":[{"content":..., "status":..., "body":..., "headers":{...}, "delayMs":...,
  //  "match":..., "closeMidReply":..., "stallMidReply":..., "dripMs":...}]}
  void loadScript(const Json& script);

  std::vector<ReceivedRequest> requests() const;
  std::vector<ReceivedRequest> chatRequests() const;

 private:
  void handleChat(const httplib::Request& request, httplib::Response& response, bool openAiShape);
  void handleModels(const httplib::Request& request, httplib::Response& response, bool openAiShape);
  void record(const httplib::Request& request);
  void recordLocked(const httplib::Request& request);
  std::optional<ScriptedReply> recordAndTakeReply(const httplib::Request& request,
                                                  const Json& requestBody);
  void send(const ScriptedReply& reply, std::string body, httplib::Response& response);
  void sendSlowly(const ScriptedReply& reply, std::string body, httplib::Response& response);
  void waitFor(std::chrono::milliseconds delay);
  bool isStopped() const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::vector<std::string> models_;
  std::optional<ScriptedReply> modelListReply_;
  std::deque<std::pair<ScriptedReply, bool>> chatReplies_;  // reply, used
  std::vector<ReceivedRequest> received_;
};

ScriptedReply scriptedReplyFromJson(const Json& entry);

}  // namespace velmora::fakes
