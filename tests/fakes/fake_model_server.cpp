/*
 * Fakes a model server in one of two modes that share one store of script and record, guarded by
 * mutex_. In scripted mode an httplib server on its own thread routes each endpoint to a handler
 * that records the request and sends the claimed reply. In realistic mode a LoopbackHttpServer
 * routes requests to RealisticChat, which calls back into recordRequest because this class is its
 * ReplySource. stopped_ and the stopping_ condition let the destructor cut short every delayed,
 * stalled or dripping reply before it stops the servers.
 */
#include "tests/fakes/fake_model_server.hpp"

#include <httplib.h>

#include <stdexcept>

#include "base/text.hpp"
#include "tests/fakes/chat_wire.hpp"
#include "tests/fakes/loopback_http.hpp"
#include "tests/fakes/raw_reply.hpp"

namespace velmora::fakes {

// Scripted mode. The model info defaults to gpt-oss at the default options' context length.
FakeModelServer::FakeModelServer(int port)
    : server_(std::make_unique<httplib::Server>()),
      modelInfo_(gptOssModelInfo(RealisticOptions{}.modelContextLength)) {
  listenScripted(port);
}

// Realistic mode leaves server_ null. The options are checked before the chat or the wire is
// built, so a bad option throws before anything starts.
FakeModelServer::FakeModelServer(RealisticOptions options, int port)
    : modelInfo_(gptOssModelInfo(options.modelContextLength)) {
  checkRealisticOptions(options);
  realistic_ = std::make_unique<RealisticChat>(options, static_cast<ReplySource&>(*this));
  wire_ = std::make_unique<LoopbackHttpServer>(
      port, [this](HttpConnection& connection, const HttpRequest& request) {
        return route(connection, request);
      });
  port_ = wire_->port();
}

// The OpenAI-style paths pass true, which shapes the chat and model-list bodies the OpenAI way
// instead of Ollama's.
void FakeModelServer::listenScripted(int port) {
  server_->Post("/api/chat", [this](const httplib::Request& q, httplib::Response& r) {
    handleChat(q, r, false);
  });
  server_->Post("/chat/completions", [this](const httplib::Request& q, httplib::Response& r) {
    handleChat(q, r, true);
  });
  server_->Post("/v1/chat/completions", [this](const httplib::Request& q, httplib::Response& r) {
    handleChat(q, r, true);
  });
  server_->Post("/api/show",
                [this](const httplib::Request& q, httplib::Response& r) { handleShow(q, r); });
  server_->Get("/api/tags", [this](const httplib::Request& q, httplib::Response& r) {
    handleModels(q, r, false);
  });
  server_->Get("/models", [this](const httplib::Request& q, httplib::Response& r) {
    handleModels(q, r, true);
  });
  server_->Get("/v1/models", [this](const httplib::Request& q, httplib::Response& r) {
    handleModels(q, r, true);
  });
  // Port 0 takes any free port. A failed bind to a given port turns into -1 and then the exception
  // below.
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                    : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) throw std::runtime_error("the fake model server could not bind its port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing before the accept loop runs, so wait for it.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopped_ is set under the lock before the notification so that every waitFor wakes and returns.
// Otherwise a stalled reply could keep the server thread busy for an hour and the join would hang.
// The wire is reset before realistic_ goes away.
FakeModelServer::~FakeModelServer() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  wire_.reset();
}

std::string FakeModelServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeModelServer::setModels(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  models_ = std::move(names);
}

void FakeModelServer::setModelListReply(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  modelListReply_ = std::move(reply);
}

void FakeModelServer::addChatReply(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  chatReplies_.emplace_back(std::move(reply), false);
}

void FakeModelServer::setModelInfo(std::optional<Json> modelInfo) {
  std::lock_guard lock(mutex_);
  modelInfo_ = std::move(modelInfo);
}

void FakeModelServer::loadScript(const Json& script) {
  if (script.contains("realistic") && !realistic_) {
    throw std::invalid_argument(
        "A script with \"realistic\" options needs a server built with them.");
  }
  if (script.contains("modelInfo")) setModelInfo(script["modelInfo"]);
  if (script.contains("models")) setModels(script["models"].get<std::vector<std::string>>());
  if (script.contains("modelList")) setModelListReply(scriptedReplyFromJson(script["modelList"]));
  if (script.contains("chat")) {
    for (const Json& entry : script["chat"]) addChatReply(scriptedReplyFromJson(entry));
  }
}

// Returns a copy taken under the lock, so callers can read it while requests keep arriving.
std::vector<ReceivedRequest> FakeModelServer::requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<ServedChat> FakeModelServer::served() const {
  return realistic_ ? realistic_->served() : std::vector<ServedChat>();
}

// Counts as chat every POST except /api/show; the model-list GETs are left out.
std::vector<ReceivedRequest> FakeModelServer::chatRequests() const {
  std::vector<ReceivedRequest> chats;
  for (ReceivedRequest& request : requests()) {
    if (request.method == "POST" && request.path != "/api/show")
      chats.push_back(std::move(request));
  }
  return chats;
}

// Records a request that claims no scripted reply, such as /api/show or the model list.
void FakeModelServer::record(ReceivedRequest request) {
  std::lock_guard lock(mutex_);
  received_.push_back(std::move(request));
}

ReceivedRequest FakeModelServer::receivedFrom(const httplib::Request& request) const {
  // The Authorization header is kept so tests can check which credentials a client sent.
  return receivedRequest(request.method, request.path, request.body,
                         request.get_header_value("Authorization"));
}

// Recorded and claimed in one step: a test that sees the request knows its reply is taken, so a
// reply added afterwards goes to the next request.
std::optional<ScriptedReply> FakeModelServer::recordRequest(ReceivedRequest request,
                                                            bool claimReply) {
  // Both values are read from the request before the lock is taken, because the request is moved
  // into the log afterwards.
  const std::string userText = lastUserMessage(request.json);
  const bool warmUp = isWarmUp(request.json);
  std::lock_guard lock(mutex_);
  received_.push_back(std::move(request));
  if (!claimReply) return std::nullopt;
  // Replies are tried in the order they were added. A used one is skipped unless it repeats, the
  // warm-up flag must agree, and a match must appear, ignoring case, in the last user message.
  for (auto& [reply, used] : chatReplies_) {
    if (used && !reply.repeat) continue;
    if (reply.warmUp != warmUp) continue;
    if (reply.match && !text::containsIgnoreCase(userText, *reply.match)) continue;
    used = true;
    return reply;
  }
  // A warm-up request with no reply of its own gets an empty content and leaves the scripted
  // replies alone. Any other unmatched request gets nothing, which handleChat turns into a 500.
  if (warmUp) return ScriptedReply{.content = Json::object()};
  return std::nullopt;
}

void FakeModelServer::waitFor(std::chrono::milliseconds delay) {
  // The wait ends early once stopped_ is set, so a long delay never outlives the server.
  if (delay.count() <= 0) return;
  std::unique_lock lock(mutex_);
  stopping_.wait_for(lock, delay, [this] { return stopped_; });
}

// The delay comes before the status and headers, so a client sees nothing at all until it ends.
void FakeModelServer::send(const ScriptedReply& reply, std::string body,
                           httplib::Response& response) {
  waitFor(reply.delay);
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.stallMidReply || reply.dripInterval.count() > 0) {
    sendSlowly(reply, std::move(body), response);
    return;
  }
  if (!reply.closeMidReply) {
    response.set_content(std::move(body), "application/json");
    return;
  }
  auto shared = std::make_shared<std::string>(std::move(body));
  // The full size is announced, but only half is written before the connection is dropped, so the
  // client gets a truncated body.
  response.set_content_provider(shared->size(), "application/json",
                                [shared](std::size_t, std::size_t, httplib::DataSink& sink) {
                                  sink.write(shared->data(), shared->size() / 2);
                                  return false;  // drop the connection with half the body sent
                                });
}

void FakeModelServer::sendSlowly(const ScriptedReply& reply, std::string body,
                                 httplib::Response& response) {
  auto shared = std::make_shared<std::string>(std::move(body));
  const std::size_t half = shared->size() / 2;
  // httplib calls the provider again with the offset advanced by what was written. Dripping
  // therefore sends one byte per call; a 10-byte body with a 50 ms interval takes about ten calls
  // and half a second.
  response.set_content_provider(
      shared->size(), "application/json",
      [this, shared, half, reply](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (reply.stallMidReply) {
          sink.write(shared->data(), half);
          // The first half is sent, then the reply hangs until the server is destroyed or an hour
          // passes.
          waitFor(std::chrono::hours(1));
          return false;
        }
        waitFor(reply.dripInterval);
        if (isStopped()) return false;
        sink.write(shared->data() + offset, 1);
        return true;
      });
}

bool FakeModelServer::isStopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void FakeModelServer::handleChat(const httplib::Request& request, httplib::Response& response,
                                 bool openAiShape) {
  const Json body = Json::parse(request.body, nullptr, false);
  // The model name is echoed in the scripted body; a body that is not a JSON object gives an empty
  // name.
  const std::string model = body.is_object() ? body.value("model", std::string()) : "";
  const auto reply = recordRequest(receivedFrom(request), true);
  if (!reply) {
    response.status = 500;
    response.set_content(R"({"error":"the fake model server has no scripted reply left"})",
                         "application/json");
    return;
  }
  // A raw body is sent as it stands; otherwise the body is built in the shape the path asked for.
  send(*reply,
       reply->rawBody
           ? *reply->rawBody
           : scriptedChatBody(*reply, openAiShape ? ChatApi::openAi : ChatApi::ollama, model),
       response);
}

void FakeModelServer::handleShow(const httplib::Request& request, httplib::Response& response) {
  record(receivedFrom(request));
  auto [status, body] = showReply();
  response.status = status;
  response.set_content(std::move(body), "application/json");
}

std::pair<int, std::string> FakeModelServer::showReply() const {
  std::lock_guard lock(mutex_);
  // A missing model info answers 404, as for a model that is not installed.
  if (!modelInfo_) return {404, R"({"error":"model not found"})"};
  return {200, modelShowBody(*modelInfo_).dump()};
}

void FakeModelServer::handleModels(const httplib::Request& request, httplib::Response& response,
                                   bool openAiShape) {
  record(receivedFrom(request));
  std::optional<ScriptedReply> scripted;
  {
    // The reply is copied under the lock and sent after releasing it, because send waits through
    // waitFor, which takes the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    scripted = modelListReply_;
  }
  if (scripted) {
    // A scripted model-list reply without a raw body sends an empty body with its status and
    // headers.
    send(*scripted, scripted->rawBody.value_or(""), response);
    return;
  }
  send(ScriptedReply{}, modelList(openAiShape).dump(), response);
}

Json FakeModelServer::modelList(bool openAiShape) const {
  Json list = Json::array();
  std::lock_guard lock(mutex_);
  // OpenAI's shape lists {id, object} entries under "data"; Ollama's lists {name, model} entries
  // under "models".
  for (const std::string& name : models_) {
    list.push_back(openAiShape ? Json{{"id", name}, {"object", "model"}}
                               : Json{{"name", name}, {"model", name}});
  }
  return openAiShape ? Json{{"object", "list"}, {"data", list}} : Json{{"models", list}};
}

// Realistic mode: every endpoint on the server of our own that sees a client hang up.
bool FakeModelServer::route(HttpConnection& connection, const HttpRequest& request) {
  // Realistic mode accepts the same paths as scripted mode plus GET /fake/served, and any other
  // method or path gets a 404.
  const std::string& path = request.path;
  if (request.method == "POST" && path == "/api/chat") {
    return realistic_->answer(connection, request, ChatApi::ollama);
  }
  if (request.method == "POST" && (path == "/chat/completions" || path == "/v1/chat/completions")) {
    return realistic_->answer(connection, request, ChatApi::openAi);
  }
  if (request.method == "GET" &&
      (path == "/api/tags" || path == "/models" || path == "/v1/models")) {
    return answerModels(connection, request, path != "/api/tags");
  }
  if (request.method == "POST" && path == "/api/show") {
    // /api/show is answered from the same model info as in scripted mode, which is why
    // setModelInfo changes only this answer here.
    record(receivedRequest(request.method, path, request.body, request.header("Authorization")));
    const auto [status, body] = showReply();
    return connection.respond(status, "application/json; charset=utf-8", body);
  }
  if (request.method == "GET" && path == "/fake/served") {
    Json list = Json::array();
    for (const ServedChat& served : realistic_->served()) list.push_back(toJson(served));
    return connection.respond(200, "application/json; charset=utf-8", list.dump());
  }
  return connection.respond(404, "text/plain", "404 page not found");
}

// Mirrors handleModels on the loopback wire: the request is recorded, then the scripted reply or
// the built list is sent through sendRawReply.
bool FakeModelServer::answerModels(HttpConnection& connection, const HttpRequest& request,
                                   bool openAiShape) {
  record(
      receivedRequest(request.method, request.path, request.body, request.header("Authorization")));
  std::optional<ScriptedReply> scripted;
  {
    std::lock_guard lock(mutex_);
    scripted = modelListReply_;
  }
  if (scripted) return sendRawReply(connection, *scripted, scripted->rawBody.value_or(""));
  return sendRawReply(connection, ScriptedReply{}, modelList(openAiShape).dump());
}

}  // namespace velmora::fakes
