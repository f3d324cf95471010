/*
 * Drives an Ollama server for structured answers. generateStructured sizes a context budget from
 * the prompt estimate and the model's own limit, which is read once from /api/show and kept in
 * modelLimit_ under limitMutex_. It then builds a streamed /api/chat body and posts it through
 * sendToModel, while an OllamaStreamReader assembles the pieces and is restarted before each HTTP
 * attempt. usableReply rejects error statuses, unreadable bodies, server errors and prompts that
 * filled the window; answerOf parses the text, and a non-JSON answer is asked for again at the
 * next temperature. listModels and testConnection read /api/tags to report the installed models.
 */
#include "ai/ollama_client.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ai/model_call.hpp"
#include "ai/model_json.hpp"
#include "base/collation.hpp"
#include "base/json_depth.hpp"
#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora::ai {
namespace {

// generateStructured tries these in order; warmUp sends the first, so its body differs from the
// first real attempt only in num_predict.
constexpr double kAttemptTemperatures[] = {0.0, 0.3, 0.6};

// The whole text when short, else its head and tail, so a cut-off reply can be recognised.
std::string excerptOf(const std::string& text) {
  // Lengths are counted in code points, so a multi-byte character is never split; e.g. a text of
  // 1000 code points keeps points 0–199, then " ... ", then point 900 to the end.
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
    // A number is kept as its JSON text, so 7 becomes "7"; any other type, or an entry that is not
    // an object, yields the fallback.
    if (value.is_number()) return value.dump();
  }
  return fallback;
}

// The entry of /api/show's "model_info" that names the model's context length, e.g.
// "llama.context_length".
std::optional<int> contextLengthOf(const Json& show) {
  if (!show.is_object() || !show.contains("model_info") || !show["model_info"].is_object()) {
    return std::nullopt;
  }
  // The first matching entry in iteration order that holds a positive integer wins; it is capped
  // at 1 << 30 so that the cast to int cannot overflow.
  for (const auto& [key, value] : show["model_info"].items()) {
    if (key.ends_with(".context_length") && value.is_number_integer()) {
      const long long length = value.get<long long>();
      if (length > 0) return static_cast<int>(std::min<long long>(length, 1LL << 30));
    }
  }
  return std::nullopt;
}

// The model's text as JSON; NonJsonOutputError when it is neither JSON nor repairable.
Json answerOf(const OllamaReply& reply) {
  const Json parsed = parseModelText(reply.content);
  if (!parsed.is_discarded()) {
    // Depth is checked here because parseModelText does not check it.
    if (!nestingAtMost(parsed)) throw Error("Ollama returned JSON nested too deeply to use.");
    return parsed;
  }
  // The eval count reads "?" when the done chunk gave none.
  throw NonJsonOutputError(fmt::format(
      "Ollama returned non-JSON output (finished: {}, {} tokens): {}",
      reply.doneReason.value_or("unknown"),
      reply.evalCount ? std::to_string(*reply.evalCount) : "?", excerptOf(reply.content)));
}

// The answer of a response to a chat request, once it is known to be one the model gave with
// the whole prompt; ModelCallError otherwise.
OllamaReply usableReply(const net::HttpResponse& response, OllamaStreamReader& reader, int numCtx) {
  // The checks run in this order: the HTTP status, a readable body, an error chunk from the
  // server, and then a full window.
  if (!response.ok()) {
    throw ModelCallError(ModelCallError::Cause::ErrorStatus,
                         fmt::format("Ollama request failed ({}): {}", response.status,
                                     excerptOf(utf8::sanitize(response.body))));
  }
  const std::optional<OllamaReply> reply = reader.finish(response.body);
  if (!reply) {
    throw ModelCallError(
        ModelCallError::Cause::UnreadableReply,
        "Ollama sent a reply that could not be read: " + excerptOf(utf8::sanitize(response.body)));
  }
  if (reply->error) {
    throw ModelCallError(ModelCallError::Cause::ErrorStatus,
                         fmt::format("Ollama request failed ({}): {}", response.status,
                                     excerptOf(utf8::sanitize(*reply->error))));
  }
  // A full window means the server cut the prompt from the front: the instructions are gone.
  if (reply->promptEvalCount && *reply->promptEvalCount >= numCtx) {
    // E.g. with numCtx 8192, a promptEvalCount of 8192 throws and 8191 passes.
    throw ModelCallError(
        ModelCallError::Cause::ContextOverflow,
        fmt::format("The prompt did not fit your model's context window: the server read only {} "
                    "tokens, as many as the window holds, and dropped the start of the prompt. "
                    "Choose a model with a larger context window.",
                    *reply->promptEvalCount));
  }
  return *reply;
}

}  // namespace

std::optional<std::string> ollamaReasoningEffort(const std::string& model,
                                                 const std::string& setting) {
  // An empty setting counts as off; for any model whose name does not start with gpt-oss, none is
  // sent, whatever the setting.
  if (!model.starts_with("gpt-oss") || setting == "off" || setting.empty()) return std::nullopt;
  return setting;
}

bool isInsecureRemoteUrl(const std::string& url) {
  // Group 1 is the scheme and group 2 the host, after any user-info ending in @; the host is
  // either a bracketed IPv6 literal or everything up to the first :, /, ? or #.
  static const Regex parts("^([a-z][a-z0-9+.-]*):\\/\\/(?:[^@\\/?#]*@)?(\\[[^\\]]*\\]|[^:\\/?#]*)");
  static const Regex private172("^172\\.(1[6-9]|2[0-9]|3[01])\\.");
  const auto match = parts.search(url);
  // Text the pattern does not match, any scheme other than http, and an empty host all count as
  // not insecure.
  if (!match) return false;
  const std::string scheme = text::toLower(match->group(url, 1));
  const std::string host = text::toLower(match->group(url, 2));
  if (scheme != "http" || host.empty()) return false;
  // Loopback, the 10., 192.168. and 172.16–172.31 private ranges and .local names count as local;
  // e.g. a host starting with 192.168. gives false, and https gives false for any host.
  const bool local = host == "localhost" || host == "[::1]" || host.starts_with("127.") ||
                     host.starts_with("10.") || host.starts_with("192.168.") ||
                     private172.test(host) || host.ends_with(".local");
  return !local;
}

// contextWindow_ is built from options_, which is declared before it and so has already been moved
// in; trailing slashes are stripped so that endpoint() joins with exactly one slash.
OllamaClient::OllamaClient(std::shared_ptr<net::HttpClient> http, OllamaOptions options)
    : http_(std::move(http)),
      options_(std::move(options)),
      contextWindow_(options_.maxOutputTokens) {
  while (options_.baseUrl.ends_with('/')) options_.baseUrl.pop_back();
}

std::string OllamaClient::endpoint(const char* path) const {
  return options_.baseUrl + path;
}

ContextBudget OllamaClient::budgetFor(const StructuredRequest& request) {
  return contextWindow_.budgetFor(estimatePromptTokens(request.messages),
                                  modelContextLimit(request.cancellation), options_.model);
}

// Read once; a server that cannot tell leaves the window uncapped, a request that could not be
// made is tried again next time.
std::optional<int> OllamaClient::modelContextLimit(
    const std::shared_ptr<net::Cancellation>& cancellation) {
  {
    // The lock is released before the HTTP request, so it is not held while the server is awaited.
    std::lock_guard lock(limitMutex_);
    if (modelLimit_) return *modelLimit_;
  }
  net::HttpRequest request;
  request.method = "POST";
  request.url = endpoint("/api/show");
  request.headers = {{"Content-Type", "application/json"}};
  request.body = Json{{"model", options_.model}}.dump();
  request.timeout = std::chrono::milliseconds(options_.listRequestTimeoutMilliseconds);
  request.cancellation = cancellation;
  request.maxResponseBytes = kMaxModelReplyBytes;
  std::optional<int> limit;
  try {
    // The body is parsed whatever the status, and a reply with no usable context_length entry is
    // cached as no limit.
    limit = contextLengthOf(parseReplyObject(http_->send(request).body));
  } catch (const net::RequestError&) {
    // A failed request leaves modelLimit_ unset, so the next budget asks the server again.
    return std::nullopt;
  }
  std::lock_guard lock(limitMutex_);
  modelLimit_ = limit;
  return limit;
}

Json OllamaClient::chatBody(const StructuredRequest& request, double temperature,
                            const ContextBudget& budget) const {
  Json body;
  body["model"] = options_.model;
  body["messages"] = chatMessagesJson(request.messages);
  body["options"] = {
      {"temperature", temperature}, {"num_predict", budget.numPredict}, {"num_ctx", budget.numCtx}};
  // think is sent only when thinking is set; format carries the caller's JSON schema.
  if (options_.thinking) body["think"] = *options_.thinking;
  body["stream"] = true;
  body["format"] = request.jsonSchema;
  body["keep_alive"] = options_.keepAlive;
  return body;
}

Json OllamaClient::generateStructured(const StructuredRequest& request) {
  const ContextBudget budget = budgetFor(request);
  std::optional<NonJsonOutputError> lastNonJson;
  for (const double temperature : kAttemptTemperatures) {
    try {
      // Only NonJsonOutputError moves on to the next temperature; a ModelCallError or any other
      // error leaves the loop at once.
      return answerOf(chat(request, chatBody(request, temperature, budget), budget.numCtx));
    } catch (const NonJsonOutputError& error) {
      lastNonJson = error;
    }
  }
  // This is reached only after every temperature has failed with NonJsonOutputError, so
  // lastNonJson is set here.
  throw *lastNonJson;
}

void OllamaClient::warmUp(const StructuredRequest& request) {
  const ContextBudget budget = budgetFor(request);
  Json body = chatBody(request, kAttemptTemperatures[0], budget);
  // The request asks for one output token; the reply is discarded, but chat still throws on an
  // error status or a full window.
  body["options"]["num_predict"] = 1;
  chat(request, body, budget.numCtx);
}

OllamaReply OllamaClient::chat(const StructuredRequest& request, const Json& body, int numCtx) {
  // Each call gets a fresh reader, which post fills through onBodyData and usableReply reads after
  // the body has ended.
  OllamaStreamReader reader(request.onProgress);
  const net::HttpResponse response = post(body, request.cancellation, reader);
  return usableReply(response, reader, numCtx);
}

net::HttpResponse OllamaClient::post(const Json& body,
                                     const std::shared_ptr<net::Cancellation>& cancellation,
                                     OllamaStreamReader& reader) const {
  net::HttpRequest request;
  request.method = "POST";
  request.url = endpoint("/api/chat");
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body.dump();
  limitModelWait(request, std::chrono::milliseconds(options_.answerWaitMilliseconds),
                 std::chrono::milliseconds(options_.stallLimitMilliseconds));
  request.cancellation = cancellation;
  request.maxResponseBytes = kMaxModelReplyBytes;
  // The lambdas hold the reader by reference, which stays valid because post returns only after
  // sendToModel has finished; restart clears a failed attempt's pieces so they are not joined to
  // the next attempt's.
  request.onBodyData = [&reader](std::string_view piece) { reader.feed(piece); };
  net::RetryOptions retry;
  retry.maxAttempts = 3;
  retry.baseDelayMilliseconds = 1000;
  retry.maxBrokenAnswerRetries = kBrokenAnswerRetries;
  retry.sleep = options_.sleep;
  return sendToModel(*http_, request, retry, [&reader] { reader.restart(); });
}

ModelList OllamaClient::listModels() {
  net::HttpRequest request;
  request.url = endpoint("/api/tags");
  request.timeout = std::chrono::milliseconds(options_.listRequestTimeoutMilliseconds);
  request.maxResponseBytes = kMaxModelListBytes;
  net::HttpResponse response;
  try {
    // The list is fetched in a single attempt with no cancellation, and any exception, not only
    // RequestError, becomes a failed list.
    response = http_->send(request);
  } catch (const std::exception& error) {
    return {false, {}, listFailureText(error)};
  }
  if (!response.ok()) {
    return {false, {}, fmt::format("Server responded with status {}.", response.status)};
  }
  const Json body = parseReplyObject(response.body);
  if (!body.is_object() || !body.contains("models") || !body["models"].is_array()) {
    return {false, {}, "The server answered, but not with a list of models it could read."};
  }
  ModelList list{true, {}, ""};
  for (const Json& entry : body["models"]) {
    const std::string name = stringMemberOr(entry, "name", "");
    // Entries without a text or number name are skipped.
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
  // Up to eight names are shown, and an empty list reads "none".
  const std::string installed =
      list.models.empty() ? "none" : namesForSentence(list.models, kNamesShown);
  return {false, fmt::format("Connected, but model \"{}\" is not installed. Installed: {}.",
                             options_.model, installed)};
}

}  // namespace velmora::ai
