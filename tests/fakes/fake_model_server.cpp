#include "tests/fakes/fake_model_server.hpp"

#include <httplib.h>

#include "base/text.hpp"

namespace velmora::fakes {
namespace {

std::string lastUserMessage(const Json& body) {
  if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array()) return "";
  const Json& messages = body["messages"];
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->is_object() && it->value("role", "") == "user" && (*it)["content"].is_string()) {
      return (*it)["content"].get<std::string>();
    }
  }
  return "";
}

std::string contentText(const Json& content) {
  return content.is_string() ? content.get<std::string>() : content.dump();
}

std::string chatBody(const ScriptedReply& reply, bool openAiShape, const std::string& model) {
  const std::string text = reply.content ? contentText(*reply.content) : "";
  Json body;
  if (openAiShape) {
    body["id"] = "chatcmpl-fake";
    body["object"] = "chat.completion";
    body["model"] = model;
    body["choices"] = Json::array({{{"index", 0},
                                    {"message", {{"role", "assistant"}, {"content", text}}},
                                    {"finish_reason", reply.doneReason}}});
    body["usage"] = {{"completion_tokens", reply.evalCount}};
  } else {
    body["model"] = model;
    body["created_at"] = "2026-12-15T09:30:00.000Z";
    body["message"] = {{"role", "assistant"}, {"content", text}};
    body["done"] = true;
    body["done_reason"] = reply.doneReason;
    body["eval_count"] = reply.evalCount;
  }
  return body.dump();
}

}  // namespace

ScriptedReply scriptedReplyFromJson(const Json& entry) {
  ScriptedReply reply;
  reply.status = entry.value("status", 200);
  if (entry.contains("content")) reply.content = entry["content"];
  if (entry.contains("body")) reply.rawBody = contentText(entry["body"]);
  reply.doneReason = entry.value("doneReason", std::string("stop"));
  reply.evalCount = entry.value("evalCount", 42);
  reply.delay = std::chrono::milliseconds(entry.value("delayMs", 0));
  reply.closeMidReply = entry.value("closeMidReply", false);
  reply.stallMidReply = entry.value("stallMidReply", false);
  reply.dripInterval = std::chrono::milliseconds(entry.value("dripMs", 0));
  if (entry.contains("match")) reply.match = entry["match"].get<std::string>();
  reply.repeat = entry.value("repeat", false);
  if (entry.contains("headers") && entry["headers"].is_object()) {
    for (const auto& [name, value] : entry["headers"].items()) {
      reply.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    }
  }
  return reply;
}

FakeModelServer::FakeModelServer(int port) : server_(std::make_unique<httplib::Server>()) {
  server_->Post("/api/chat", [this](const httplib::Request& q, httplib::Response& r) {
    handleChat(q, r, false);
  });
  server_->Post("/chat/completions", [this](const httplib::Request& q, httplib::Response& r) {
    handleChat(q, r, true);
  });
  server_->Post("/v1/chat/completions", [this](const httplib::Request& q, httplib::Response& r) {
    handleChat(q, r, true);
  });
  server_->Get("/api/tags", [this](const httplib::Request& q, httplib::Response& r) {
    handleModels(q, r, false);
  });
  server_->Get("/models", [this](const httplib::Request& q, httplib::Response& r) {
    handleModels(q, r, true);
  });
  server_->Get("/v1/models", [this](const httplib::Request& q, httplib::Response& r) {
    handleModels(q, r, true);
  });
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                    : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) throw std::runtime_error("the fake model server could not bind its port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() does nothing before the accept loop runs, so wait for it.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeModelServer::~FakeModelServer() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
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

void FakeModelServer::loadScript(const Json& script) {
  if (script.contains("models")) setModels(script["models"].get<std::vector<std::string>>());
  if (script.contains("modelList")) setModelListReply(scriptedReplyFromJson(script["modelList"]));
  if (script.contains("chat")) {
    for (const Json& entry : script["chat"]) addChatReply(scriptedReplyFromJson(entry));
  }
}

std::vector<ReceivedRequest> FakeModelServer::requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<ReceivedRequest> FakeModelServer::chatRequests() const {
  std::vector<ReceivedRequest> chats;
  for (ReceivedRequest& request : requests()) {
    if (request.method == "POST") chats.push_back(std::move(request));
  }
  return chats;
}

void FakeModelServer::record(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  recordLocked(request);
}

void FakeModelServer::recordLocked(const httplib::Request& request) {
  received_.push_back({request.method, request.path, request.body,
                       Json::parse(request.body, nullptr, false, true),
                       request.get_header_value("Authorization")});
  if (received_.back().json.is_discarded()) received_.back().json = nullptr;
}

// Recorded and claimed in one step: a test that sees the request knows its reply is taken, so a
// reply added afterwards goes to the next request.
std::optional<ScriptedReply> FakeModelServer::recordAndTakeReply(const httplib::Request& request,
                                                                 const Json& requestBody) {
  const std::string userText = lastUserMessage(requestBody);
  std::lock_guard lock(mutex_);
  recordLocked(request);
  for (auto& [reply, used] : chatReplies_) {
    if (used && !reply.repeat) continue;
    if (reply.match && !text::containsIgnoreCase(userText, *reply.match)) continue;
    used = true;
    return reply;
  }
  return std::nullopt;
}

void FakeModelServer::waitFor(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return;
  std::unique_lock lock(mutex_);
  stopping_.wait_for(lock, delay, [this] { return stopped_; });
}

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
  response.set_content_provider(
      shared->size(), "application/json",
      [this, shared, half, reply](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (reply.stallMidReply) {
          sink.write(shared->data(), half);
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
  const std::string model = body.is_object() ? body.value("model", std::string()) : "";
  const auto reply = recordAndTakeReply(request, body);
  if (!reply) {
    response.status = 500;
    response.set_content(R"({"error":"the fake model server has no scripted reply left"})",
                         "application/json");
    return;
  }
  send(*reply, reply->rawBody ? *reply->rawBody : chatBody(*reply, openAiShape, model), response);
}

void FakeModelServer::handleModels(const httplib::Request& request, httplib::Response& response,
                                   bool openAiShape) {
  record(request);
  std::optional<ScriptedReply> scripted;
  Json list = Json::array();
  {
    std::lock_guard lock(mutex_);
    scripted = modelListReply_;
    for (const std::string& name : models_) {
      list.push_back(openAiShape ? Json{{"id", name}, {"object", "model"}}
                                 : Json{{"name", name}, {"model", name}});
    }
  }
  if (scripted) {
    send(*scripted, scripted->rawBody.value_or(""), response);
    return;
  }
  const Json body = openAiShape ? Json{{"object", "list"}, {"data", list}} : Json{{"models", list}};
  send(ScriptedReply{}, body.dump(), response);
}

}  // namespace velmora::fakes
