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
#include "tests/fakes/model_script.hpp"
#include "tests/fakes/realistic_chat.hpp"
#include "tests/fakes/realistic_options.hpp"

namespace httplib {
class Server;
class Request;
class Response;
}  // namespace httplib

namespace velmora::fakes {

// A model server on 127.0.0.1 that speaks Ollama's /api/chat, /api/tags and /api/show and the
// OpenAI-compatible /chat/completions and /models, answering from a script. Chat requests take
// the first unused reply whose match fits; with none left they get a 500 that says so.
//
// Scripted mode (the default) sends each reply at once, shaped by the script alone. Realistic
// mode behaves like a real server (see RealisticChat): the script gives the texts, the options
// give the speed, the context window, the cache and the streaming; GET /fake/served lists what
// each chat request went through.
class FakeModelServer : private ReplySource {
 public:
  explicit FakeModelServer(int port = 0);
  // Realistic mode; throws std::invalid_argument when an option is out of range.
  explicit FakeModelServer(RealisticOptions options, int port = 0);
  ~FakeModelServer() override;
  FakeModelServer(const FakeModelServer&) = delete;
  FakeModelServer& operator=(const FakeModelServer&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const;

  void setModels(std::vector<std::string> names);
  // Replaces the model list answer (status and body) with a scripted one.
  void setModelListReply(ScriptedReply reply);
  void addChatReply(ScriptedReply reply);
  // The "model_info" POST /api/show reports; std::nullopt makes it answer 404, as for a model
  // that is not installed. By default a gpt-oss model of the options' context length (131072
  // tokens in scripted mode). In realistic mode this changes only what /api/show says.
  void setModelInfo(std::optional<Json> modelInfo);
  // {"models":[...], "modelList": {"status":..., "body":...}, "modelInfo": {...},
  //  "chat":[{"content":..., "thinking":..., "status":..., "body":..., "headers":{...},
  //  "delayMs":..., "match":..., "closeMidReply":..., "stallMidReply":..., "dripMs":...}]}
  // A "realistic" member is read by realisticOptionsFromScript before the server is built; a
  // scripted server given one throws std::invalid_argument.
  void loadScript(const Json& script);

  std::vector<ReceivedRequest> requests() const;
  std::vector<ReceivedRequest> chatRequests() const;
  // Realistic mode: every chat request in the order they ended. Empty in scripted mode.
  std::vector<ServedChat> served() const;

 private:
  void listenScripted(int port);
  bool route(HttpConnection& connection, const HttpRequest& request);
  bool answerModels(HttpConnection& connection, const HttpRequest& request, bool openAiShape);

  void handleChat(const httplib::Request& request, httplib::Response& response, bool openAiShape);
  void handleModels(const httplib::Request& request, httplib::Response& response, bool openAiShape);
  void handleShow(const httplib::Request& request, httplib::Response& response);
  Json modelList(bool openAiShape) const;
  // The status and body of POST /api/show.
  std::pair<int, std::string> showReply() const;
  void record(ReceivedRequest request);
  ReceivedRequest receivedFrom(const httplib::Request& request) const;
  std::optional<ScriptedReply> recordRequest(ReceivedRequest request, bool claimReply) override;
  void send(const ScriptedReply& reply, std::string body, httplib::Response& response);
  void sendSlowly(const ScriptedReply& reply, std::string body, httplib::Response& response);
  void waitFor(std::chrono::milliseconds delay);
  bool isStopped() const;

  // Scripted mode.
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  // Realistic mode; the wire is stopped before the chat it calls goes.
  std::unique_ptr<RealisticChat> realistic_;
  std::unique_ptr<LoopbackHttpServer> wire_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::optional<Json> modelInfo_;
  std::vector<std::string> models_;
  std::optional<ScriptedReply> modelListReply_;
  std::deque<std::pair<ScriptedReply, bool>> chatReplies_;  // reply, used
  std::vector<ReceivedRequest> received_;
};

}  // namespace velmora::fakes
