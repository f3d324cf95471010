/*
 * Builds the bodies a fake chat server sends, either in Ollama's NDJSON shape or in the
 * OpenAI-compatible JSON and server-sent-event shapes. The caller assembles a stream. For Ollama
 * that is piece lines followed by ollamaFinal. For the OpenAI-compatible API it is piece events
 * (with first set on the first one), then a finish event, an optional usage event and
 * kOpenAiDoneEvent. Bodies carry a fixed id and fixed timestamps, so replies compare equal between
 * runs. Durations come from ChatCounts as seconds converted to whole nanoseconds.
 */
#include "tests/fakes/chat_wire.hpp"

#include <cmath>

namespace velmora::fakes {
namespace {

// count() is taken as seconds and rounded to the nearest nanosecond, so 1.5 becomes 1500000000.
long long nanoseconds(SimulatedTime span) {
  return std::llround(span.count() * 1e9);
}

Json openAiChunk(const std::string& model, Json choices) {
  return {{"id", "chatcmpl-fake"},
          {"object", "chat.completion.chunk"},
          {"created", kCreatedUnixSeconds},
          {"model", model},
          {"choices", std::move(choices)}};
}

// Each server-sent event is one data line followed by a blank line.
std::string event(const Json& data) {
  return "data: " + data.dump() + "\n\n";
}

// prompt_tokens already includes the cached tokens, so cached_tokens is only a detail and is not
// added again. For example, 100 prompt tokens with 40 cached and 20 answer tokens give a total of
// 120.
Json openAiUsage(const ChatCounts& counts) {
  return {{"prompt_tokens", counts.promptTokens},
          {"completion_tokens", counts.answerTokens},
          {"total_tokens", counts.promptTokens + counts.answerTokens},
          {"prompt_tokens_details", {{"cached_tokens", counts.cachedTokens}}}};
}

}  // namespace

// A thinking piece goes in message.thinking with empty content; an answer piece goes in content,
// and no thinking key is written.
std::string ollamaPieceLine(const std::string& model, std::string_view piece, bool thinking) {
  Json message = {{"role", "assistant"}, {"content", thinking ? std::string_view() : piece}};
  if (thinking) message["thinking"] = piece;
  const Json line = {
      {"model", model}, {"created_at", kCreatedAt}, {"message", message}, {"done", false}};
  return line.dump() + "\n";
}

Json ollamaFinal(const std::string& model, std::string_view content, std::string_view thinking,
                 const ChatCounts& counts) {
  Json message = {{"role", "assistant"}, {"content", content}};
  if (!thinking.empty()) message["thinking"] = thinking;
  // total_duration is the sum of load, read and write, so the three parts always add up to it.
  return {{"model", model},
          {"created_at", kCreatedAt},
          {"message", std::move(message)},
          {"done", true},
          {"done_reason", counts.doneReason},
          {"total_duration", nanoseconds(counts.load + counts.read + counts.write)},
          {"load_duration", nanoseconds(counts.load)},
          {"prompt_eval_count", counts.promptTokens},
          {"prompt_eval_cached_count", counts.cachedTokens},
          {"prompt_eval_duration", nanoseconds(counts.read)},
          {"eval_count", counts.answerTokens},
          {"eval_duration", nanoseconds(counts.write)}};
}

std::string openAiPieceEvent(const std::string& model, std::string_view piece, bool thinking,
                             bool first) {
  // Only the first piece event carries the assistant role; later deltas hold just the text, under
  // reasoning_content when it is thinking.
  Json delta = Json::object();
  if (first) delta["role"] = "assistant";
  delta[thinking ? "reasoning_content" : "content"] = piece;
  return event(openAiChunk(
      model, Json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", nullptr}}})));
}

// The closing chunk has an empty delta and the finish reason, while piece chunks send
// finish_reason as null.
std::string openAiFinishEvent(const std::string& model, const std::string& finishReason) {
  return event(openAiChunk(
      model,
      Json::array({{{"index", 0}, {"delta", Json::object()}, {"finish_reason", finishReason}}})));
}

std::string openAiUsageEvent(const std::string& model, const ChatCounts& counts) {
  // The usage event has an empty choices list and carries usage at the top level.
  Json chunk = openAiChunk(model, Json::array());
  chunk["usage"] = openAiUsage(counts);
  return event(chunk);
}

Json openAiCompletion(const std::string& model, std::string_view content, std::string_view thinking,
                      const ChatCounts& counts) {
  Json message = {{"role", "assistant"}, {"content", content}};
  // Empty thinking leaves reasoning_content out entirely rather than sending an empty string.
  if (!thinking.empty()) message["reasoning_content"] = thinking;
  return {{"id", "chatcmpl-fake"},
          {"object", "chat.completion"},
          {"created", kCreatedUnixSeconds},
          {"model", model},
          {"choices", Json::array({{{"index", 0},
                                    {"message", std::move(message)},
                                    {"finish_reason", counts.doneReason}}})},
          {"usage", openAiUsage(counts)}};
}

// A scripted reply reports only the script's evalCount as its token count, with no timings.
// Missing content becomes an empty string, and missing thinking leaves that key out.
std::string scriptedChatBody(const ScriptedReply& reply, ChatApi api, const std::string& model) {
  const std::string text = reply.content ? contentText(*reply.content) : "";
  Json message = {{"role", "assistant"}, {"content", text}};
  Json body;
  if (api == ChatApi::openAi) {
    if (reply.thinking) message["reasoning_content"] = *reply.thinking;
    body["id"] = "chatcmpl-fake";
    body["object"] = "chat.completion";
    body["model"] = model;
    body["choices"] = Json::array(
        {{{"index", 0}, {"message", std::move(message)}, {"finish_reason", reply.doneReason}}});
    body["usage"] = {{"completion_tokens", reply.evalCount}};
  } else {
    if (reply.thinking) message["thinking"] = *reply.thinking;
    body["model"] = model;
    body["created_at"] = kCreatedAt;
    body["message"] = std::move(message);
    body["done"] = true;
    body["done_reason"] = reply.doneReason;
    body["eval_count"] = reply.evalCount;
  }
  return body.dump();
}

Json chatError(ChatApi api, std::string_view message) {
  // Ollama's error is a bare string under error; the OpenAI-compatible error nests code 400, the
  // message and a type.
  if (api == ChatApi::ollama) return {{"error", message}};
  return {{"error", {{"code", 400}, {"message", message}, {"type", "invalid_request_error"}}}};
}

// Puts the prompt size and the context size in n_prompt_tokens and n_ctx, beside the usual error
// fields.
Json openAiContextExceeded(int promptTokens, int contextTokens) {
  return {{"error",
           {{"code", 400},
            {"message", "the request exceeds the available context size, try increasing it"},
            {"type", "exceed_context_size_error"},
            {"n_prompt_tokens", promptTokens},
            {"n_ctx", contextTokens}}}};
}

// All fields other than model_info are constants describing one gpt-oss model.
Json modelShowBody(const Json& modelInfo) {
  return {{"modelfile", ""},
          {"parameters", ""},
          {"template", ""},
          {"details",
           {{"format", "gguf"},
            {"family", "gptoss"},
            {"families", Json::array({"gptoss"})},
            {"parameter_size", "20.9B"},
            {"quantization_level", "MXFP4"}}},
          {"model_info", modelInfo},
          {"capabilities", Json::array({"completion", "tools", "thinking"})}};
}

Json gptOssModelInfo(int contextLength) {
  return {{"general.architecture", "gptoss"}, {"gptoss.context_length", contextLength}};
}

}  // namespace velmora::fakes
