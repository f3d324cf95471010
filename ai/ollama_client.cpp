#include "ai/ollama_client.hpp"

#include <fmt/format.h>

#include "ai/model_call.hpp"
#include "ai/model_json.hpp"
#include "base/collation.hpp"
#include "base/json_depth.hpp"
#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora::ai {
namespace {

constexpr double kAttemptTemperatures[] = {0.0, 0.3, 0.6};

// The whole text when short, else its head and tail, so a cut-off reply can be recognised.
std::string excerptOf(const std::string& text) {
  const std::size_t length = utf8::countCodePoints(text);
  if (length <= 300) return text;
  const std::string_view head = utf8::firstCodePoints(text, 200);
  const std::string_view tail =
      std::string_view(text).substr(utf8::byteOffsetOfCodePoint(text, length - 100));
  return std::string(head) + " ... " + std::string(tail);
}

std::string stringMemberOr(const Json& object, const char* name, std::string fallback) {
  if (object.is_object() && object.contains(name)) {
    const Json& value = object[name];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
  }
  return fallback;
}

Json parseBody(const std::string& body) {
  return Json::parse(utf8::sanitize(body), nullptr, false);
}

}  // namespace

std::optional<std::string> ollamaReasoningEffort(const std::string& model,
                                                 const std::string& setting) {
  if (!model.starts_with("gpt-oss") || setting == "off" || setting.empty()) return std::nullopt;
  return setting;
}

bool isInsecureRemoteUrl(const std::string& url) {
  static const Regex parts("^([a-z][a-z0-9+.-]*):\\/\\/(?:[^@\\/?#]*@)?(\\[[^\\]]*\\]|[^:\\/?#]*)");
  static const Regex private172("^172\\.(1[6-9]|2[0-9]|3[01])\\.");
  const auto match = parts.search(url);
  if (!match) return false;
  const std::string scheme = text::toLower(match->group(url, 1));
  const std::string host = text::toLower(match->group(url, 2));
  if (scheme != "http" || host.empty()) return false;
  const bool local = host == "localhost" || host == "[::1]" || host.starts_with("127.") ||
                     host.starts_with("10.") || host.starts_with("192.168.") ||
                     private172.test(host) || host.ends_with(".local");
  return !local;
}

OllamaClient::OllamaClient(std::shared_ptr<net::HttpClient> http, OllamaOptions options)
    : http_(std::move(http)), options_(std::move(options)) {
  while (options_.baseUrl.ends_with('/')) options_.baseUrl.pop_back();
}

std::string OllamaClient::endpoint(const char* path) const {
  return options_.baseUrl + path;
}

Json OllamaClient::chatBody(const StructuredRequest& request, double temperature) const {
  Json body;
  body["model"] = options_.model;
  body["messages"] = chatMessagesJson(request.messages);
  body["options"] = {{"temperature", temperature}, {"num_predict", options_.maxOutputTokens}};
  if (options_.thinking) body["think"] = *options_.thinking;
  body["stream"] = false;
  body["format"] = request.jsonSchema;
  return body;
}

Json OllamaClient::generateStructured(const StructuredRequest& request) {
  std::optional<NonJsonOutputError> lastNonJson;
  for (const double temperature : kAttemptTemperatures) {
    try {
      return attempt(request, temperature);
    } catch (const NonJsonOutputError& error) {
      lastNonJson = error;
    }
  }
  throw *lastNonJson;
}

Json OllamaClient::attempt(const StructuredRequest& request, double temperature) {
  net::HttpRequest httpRequest;
  httpRequest.method = "POST";
  httpRequest.url = endpoint("/api/chat");
  httpRequest.headers = {{"Content-Type", "application/json"}};
  httpRequest.body = chatBody(request, temperature).dump();
  httpRequest.timeout = std::chrono::milliseconds(options_.structuredRequestTimeoutMilliseconds);
  httpRequest.cancellation = request.cancellation;
  httpRequest.maxResponseBytes = kMaxModelReplyBytes;
  net::RetryOptions retry;
  retry.maxAttempts = 3;
  retry.baseDelayMilliseconds = 1000;
  retry.sleep = options_.sleep;

  const net::HttpResponse response = sendToModel(*http_, httpRequest, retry);
  if (!response.ok()) {
    throw ModelCallError(ModelCallError::Cause::ErrorStatus,
                         fmt::format("Ollama request failed ({}): {}", response.status,
                                     excerptOf(utf8::sanitize(response.body))));
  }
  const Json reply = parseBody(response.body);
  if (reply.is_discarded() || !reply.is_object()) {
    throw ModelCallError(
        ModelCallError::Cause::UnreadableReply,
        "Ollama sent a reply that could not be read: " + excerptOf(utf8::sanitize(response.body)));
  }
  const Json& message = reply.value("message", Json::object());
  const std::string content = stringMemberOr(message, "content", "");
  const Json parsed = parseModelText(content);
  if (!parsed.is_discarded()) {
    if (!nestingAtMost(parsed)) throw Error("Ollama returned JSON nested too deeply to use.");
    return parsed;
  }
  throw NonJsonOutputError(
      fmt::format("Ollama returned non-JSON output (finished: {}, {} tokens): {}",
                  stringMemberOr(reply, "done_reason", "unknown"),
                  stringMemberOr(reply, "eval_count", "?"), excerptOf(content)));
}

ModelList OllamaClient::listModels() {
  net::HttpRequest request;
  request.url = endpoint("/api/tags");
  request.timeout = std::chrono::milliseconds(options_.listRequestTimeoutMilliseconds);
  request.maxResponseBytes = kMaxModelListBytes;
  net::HttpResponse response;
  try {
    response = http_->send(request);
  } catch (const std::exception& error) {
    return {false, {}, listFailureText(error)};
  }
  if (!response.ok()) {
    return {false, {}, fmt::format("Server responded with status {}.", response.status)};
  }
  const Json body = parseBody(response.body);
  if (!body.is_object() || !body.contains("models") || !body["models"].is_array()) {
    return {false, {}, "The server answered, but not with a list of models it could read."};
  }
  ModelList list{true, {}, ""};
  for (const Json& entry : body["models"]) {
    const std::string name = stringMemberOr(entry, "name", "");
    if (!name.empty()) list.models.push_back(name);
  }
  text::sortLocaleAware(list.models);
  return list;
}

ConnectionStatus OllamaClient::testConnection() {
  const ModelList list = listModels();
  if (!list.ok) return {false, list.detail};
  for (const std::string& name : list.models) {
    if (name == options_.model) {
      return {true, fmt::format("Connected. Model \"{}\" is available.", options_.model)};
    }
  }
  constexpr std::size_t kNamesShown = 8;
  const std::string installed =
      list.models.empty() ? "none" : namesForSentence(list.models, kNamesShown);
  return {false, fmt::format("Connected, but model \"{}\" is not installed. Installed: {}.",
                             options_.model, installed)};
}

}  // namespace velmora::ai
