/*
 * Speaks a chat-completions interface, at the configured base address or at kOpenAiBaseUrl, for
 * structured answers and model lists. generateStructured builds a streamed body with a JSON
 * schema, and post sends it through sendToModel while an OpenAiStreamReader assembles the stream;
 * a 400 that names temperature is sent once more without it. replyOf takes the reply from the
 * stream, or from one whole JSON body when nothing streamed, and answerOf parses its text. Error
 * texts pass through withoutKey so the API key is replaced; managedService makes the limit codes
 * final for retries and shows the service's own messages.
 */
#include "ai/openai_client.hpp"

#include <array>
#include <set>

#include <fmt/format.h>

#include "ai/model_call.hpp"
#include "ai/model_json.hpp"
#include "ai/service_addresses.hpp"
#include "base/collation.hpp"
#include "base/error.hpp"
#include "base/json_depth.hpp"
#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora::ai {
namespace {

// With managedService, retryOptions passes a test for these error codes to fetchWithRetry as
// isFinal.
constexpr std::array<const char*, 4> kManagedLimitCodes = {"monthly_allowance_used", "daily_limit",
                                                           "service_limit", "service_paused"};

// Families the chat interface lists but that cannot answer a chat request.
constexpr std::array<const char*, 15> kExcludedModelFamilies = {
    "embedding",  "whisper",      "tts",        "dall-e",   "moderation",
    "davinci",    "babbage",      "realtime",   "audio",    "image",
    "transcribe", "computer-use", "codex-mini", "instruct", "search"};

// The body's "error" member, or null.
Json errorMember(const std::string& body) {
  const Json parsed = parseReplyObject(body);
  // A body that is not a JSON object, or that has no error member, gives null.
  return parsed.is_object() && parsed.contains("error") ? parsed["error"] : Json();
}

// What an "error" member says: its message, or the text itself.
std::string messageOf(const Json& error) {
  // An object without a text message gives an empty string, and so does null.
  return error.is_string() ? error.get<std::string>() : textMember(error, "message");
}

// The first choice's message of a whole (not streamed) answer.
OpenAiReply replyFromBody(const Json& body) {
  const auto choices = body.find("choices");
  if (choices == body.end() || !choices->is_array() || choices->empty() ||
      !(*choices)[0].is_object()) {
    // Without a usable first choice the reply is empty, and answerOf cannot parse its empty
    // content.
    return {};
  }
  const Json& choice = (*choices)[0];
  OpenAiReply reply;
  reply.finishReason = textMember(choice, "finish_reason");
  if (const auto message = choice.find("message"); message != choice.end()) {
    reply.content = textMember(*message, "content");
    reply.refusal = textMember(*message, "refusal");
  }
  return reply;
}

std::string firstCodePoints(const std::string& text, std::size_t count) {
  return std::string(utf8::firstCodePoints(text, count));
}

bool isManagedLimit(const net::HttpResponse& response) {
  const std::string code = textMember(errorMember(response.body), "code");
  for (const char* limit : kManagedLimitCodes) {
    if (code == limit) return true;
  }
  return false;
}

// Models of these names take no temperature.
bool takesTemperature(const std::string& model) {
  // E.g. "gpt-5-mini" and "o3" match and get no temperature, while "gpt-4o" does not match.
  static const Regex fixedTemperature("^(gpt-5|o\\d)");
  return !fixedTemperature.test(model);
}

bool isChatModel(const std::string& id) {
  for (const char* family : kExcludedModelFamilies) {
    // The match is a case-insensitive substring test, so e.g. "text-embedding-3-small" is dropped.
    if (text::containsIgnoreCase(id, family)) return false;
  }
  return true;
}

}  // namespace

// Trailing slashes are stripped so that "/chat/completions" and "/models" join with exactly one
// slash.
OpenAiClient::OpenAiClient(std::shared_ptr<net::HttpClient> http, OpenAiOptions options)
    : http_(std::move(http)),
      options_(std::move(options)),
      baseUrl_(options_.baseUrl.value_or(kOpenAiBaseUrl)) {
  while (baseUrl_.ends_with('/')) baseUrl_.pop_back();
}

bool OpenAiClient::isOpenAiItself() const {
  // The test uses the configured value as given, before any slash is stripped.
  return !options_.baseUrl || options_.baseUrl->starts_with(kOpenAiBaseUrl);
}

std::string OpenAiClient::providerName() const {
  return isOpenAiItself() ? "openai" : "openai-compatible";
}

std::string OpenAiClient::dataDestination() const {
  if (options_.dataDestination) return *options_.dataDestination;
  return isOpenAiItself() ? "openai" : "other";
}

std::string OpenAiClient::withoutKey(std::string text) const {
  const std::string& key = options_.apiKey;
  // An empty key would match at every position, so the text is returned unchanged.
  if (key.empty()) return text;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), "[key]");
  }
  return text;
}

net::RetryOptions OpenAiClient::retryOptions(int maxAttempts) const {
  net::RetryOptions retry;
  retry.maxAttempts = maxAttempts;
  retry.baseDelayMilliseconds = 1000;
  retry.sleep = options_.sleep;
  if (options_.managedService) retry.isFinal = isManagedLimit;
  return retry;
}

net::HttpResponse OpenAiClient::post(const Json& body, const StructuredRequest& request,
                                     OpenAiStreamReader& reader) const {
  net::HttpRequest httpRequest;
  httpRequest.method = "POST";
  httpRequest.url = baseUrl_ + "/chat/completions";
  httpRequest.headers = {{"Content-Type", "application/json"},
                         {"Authorization", "Bearer " + options_.apiKey}};
  httpRequest.body = body.dump();
  limitModelWait(httpRequest, std::chrono::milliseconds(options_.answerWaitMilliseconds),
                 std::chrono::milliseconds(options_.stallLimitMilliseconds));
  httpRequest.cancellation = request.cancellation;
  httpRequest.maxResponseBytes = kMaxModelReplyBytes;
  httpRequest.onBodyData = [&reader](std::string_view piece) { reader.feed(piece); };
  // Four attempts with a one-second base delay, and the same broken-answer allowance as the Ollama
  // client.
  net::RetryOptions retry = retryOptions(4);
  retry.maxBrokenAnswerRetries = kBrokenAnswerRetries;
  try {
    return sendToModel(*http_, httpRequest, retry, [&reader] { reader.restart(); });
  } catch (const ModelCallError& error) {
    // The cause is kept, and only the message is scrubbed of the key.
    throw ModelCallError(error.cause(), withoutKey(error.what()));
  }
}

std::string OpenAiClient::errorText(const net::HttpResponse& response) const {
  return errorText(response.status, errorMember(response.body));
}

std::string OpenAiClient::errorText(int status, const Json& error) const {
  const std::string message = utf8::sanitize(messageOf(error));
  // A managed service's own message, up to 300 code points, replaces the status texts below.
  if (options_.managedService && !message.empty()) return withoutKey(firstCodePoints(message, 300));
  if (status == 401) return "The API key was rejected (401).";
  if (status == 429) {
    // The service's explanation usually ends a sentence already; one full stop closes it.
    std::string sentence =
        "The AI service is limiting requests or the account is out of credit (429)";
    // E.g. the message "Rate limit reached." gives "... (429): Rate limit reached.", and with no
    // message the sentence ends "(429).".
    if (!message.empty()) sentence += ": " + firstCodePoints(message, 160);
    if (!sentence.ends_with('.')) sentence += '.';
    return withoutKey(std::move(sentence));
  }
  // E.g. status 500 with the message "overloaded" gives "Chat completion failed (500):
  // overloaded"; without a message nothing follows the status.
  return withoutKey(fmt::format("Chat completion failed ({})", status) +
                    (message.empty() ? "" : ": " + firstCodePoints(message, 200)));
}

Json OpenAiClient::generateStructured(const StructuredRequest& request) {
  Json body;
  body["model"] = options_.model;
  body["messages"] = chatMessagesJson(request.messages);
  // Temperature is left out for models that take none; stream_options asks for a usage chunk at
  // the end of the stream.
  if (takesTemperature(options_.model)) body["temperature"] = options_.temperature;
  body["response_format"] = {
      {"type", "json_schema"},
      {"json_schema",
       {{"name", "structured_output"}, {"schema", request.jsonSchema}, {"strict", false}}}};
  body["stream"] = true;
  body["stream_options"] = {{"include_usage", true}};

  OpenAiStreamReader reader(request.onProgress);
  net::HttpResponse response = post(body, request, reader);
  // A 400 whose body mentions temperature is sent once more without it; the same reader can be
  // reused because post restarts it before each attempt.
  if (response.status == 400 && body.contains("temperature") &&
      text::containsIgnoreCase(response.body, "temperature")) {
    body.erase("temperature");
    response = post(body, request, reader);
  }
  // A failing status on the second send also ends here.
  if (!response.ok()) throw ModelCallError(ModelCallError::Cause::ErrorStatus, errorText(response));
  return answerOf(replyOf(response, reader));
}

OpenAiReply OpenAiClient::replyOf(const net::HttpResponse& response,
                                  OpenAiStreamReader& reader) const {
  // An error in the stream is reported first; a stream marked unreadable falls through to the
  // UnreadableReply below without trying the body.
  if (const std::optional<OpenAiReply> streamed = reader.finish()) {
    if (streamed->error) {
      throw ModelCallError(ModelCallError::Cause::ErrorStatus,
                           errorText(response.status, *streamed->error));
    }
    if (!streamed->unreadable) return *streamed;
  } else if (const Json whole = parseReplyObject(response.body); !whole.is_discarded()) {
    // Nothing was streamed, so the body is read as one whole JSON answer.
    return replyFromBody(whole);
  }
  throw ModelCallError(ModelCallError::Cause::UnreadableReply,
                       withoutKey("The AI service sent a reply that could not be read: " +
                                  firstCodePoints(utf8::sanitize(response.body), 200)));
}

Json OpenAiClient::answerOf(const OpenAiReply& reply) const {
  const Json parsed = parseModelText(reply.content);
  if (!parsed.is_discarded()) {
    // Non-JSON output throws a plain Error here, with no retry at another temperature.
    if (!nestingAtMost(parsed)) throw Error("The model returned JSON nested too deeply to use.");
    return parsed;
  }
  // A model that declines a structured answer says why in "refusal" instead of the content.
  const std::string& shown = reply.content.empty() ? reply.refusal : reply.content;
  throw Error(withoutKey(fmt::format("Model returned non-JSON output (finished: {}): {}",
                                     reply.finishReason.empty() ? "unknown" : reply.finishReason,
                                     firstCodePoints(shown, 200))));
}

ModelList OpenAiClient::listModels() {
  net::HttpRequest request;
  request.url = baseUrl_ + "/models";
  request.headers = {{"Authorization", "Bearer " + options_.apiKey}};
  request.timeout = std::chrono::milliseconds(options_.listRequestTimeoutMilliseconds);
  request.maxResponseBytes = kMaxModelListBytes;
  net::HttpResponse response;
  try {
    // One retry only: the settings dialog waits for this answer.
    response = net::fetchWithRetry(*http_, request, retryOptions(2));
  } catch (const std::exception& error) {
    return {false, {}, withoutKey(listFailureText(error))};
  }
  // A managed service's 401 goes on to errorText below, which shows the service's own message.
  if (response.status == 401 && !options_.managedService) {
    return {false, {}, "The API key was rejected (401). Check that it is copied completely."};
  }
  if (!response.ok()) return {false, {}, errorText(response)};

  const Json body = parseReplyObject(response.body);
  if (!body.is_object() || !body.contains("data") || !body["data"].is_array()) {
    return {false, {}, "The server answered, but not with a list of models it could read."};
  }
  // The set drops duplicate ids; the result is then sorted again, locale-aware, because the set
  // orders by bytes.
  std::set<std::string> names;
  for (const Json& entry : body["data"]) {
    const std::string id = entry.is_object() ? textMember(entry, "id") : "";
    if (!id.empty() && isChatModel(id)) names.insert(id);
  }
  ModelList list{true, {names.begin(), names.end()}, ""};
  text::sortLocaleAware(list.models);
  return list;
}

ConnectionStatus OpenAiClient::testConnection() {
  const ModelList list = listModels();
  if (!list.ok) return {false, list.detail};
  const std::string& model = options_.model;
  const bool listed = std::find(list.models.begin(), list.models.end(), model) != list.models.end();
  // An empty list, e.g. when every id was filtered out, still reports the model as available;
  // otherwise up to eight names are shown.
  if (!list.models.empty() && !listed) {
    constexpr std::size_t kNamesShown = 8;
    return {false, fmt::format("Connected, but model \"{}\" is not available to this key. "
                               "Available: {}.",
                               model, namesForSentence(list.models, kNamesShown))};
  }
  return {true, fmt::format("Connected. Model \"{}\" is available.", model)};
}

}  // namespace velmora::ai
