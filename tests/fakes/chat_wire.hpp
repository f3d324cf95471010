#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "tests/fakes/model_script.hpp"
#include "tests/fakes/realistic_model.hpp"

// The bodies, lines and events of a chat reply in Ollama's and the OpenAI-compatible shapes.
namespace velmora::fakes {

enum class ChatApi { ollama, openAi };

// The fixed time every reply claims, so replies compare equal from run to run.
inline constexpr std::string_view kCreatedAt = "2026-12-15T09:30:00.000Z";
inline constexpr long long kCreatedUnixSeconds = 1797327000;

// What a reply reports about its work.
struct ChatCounts {
  int promptTokens = 0;  // in the window, cached ones included
  int cachedTokens = 0;
  int answerTokens = 0;
  SimulatedTime load{0};
  SimulatedTime read{0};
  SimulatedTime write{0};
  std::string doneReason;
};

// Ollama: one NDJSON line of a streamed piece; the object that ends a stream (with empty
// content) or is the whole reply.
std::string ollamaPieceLine(const std::string& model, std::string_view piece, bool thinking);
Json ollamaFinal(const std::string& model, std::string_view content, std::string_view thinking,
                 const ChatCounts& counts);

// OpenAI-compatible: server-sent events of a stream, and the whole reply.
std::string openAiPieceEvent(const std::string& model, std::string_view piece, bool thinking,
                             bool first);
std::string openAiFinishEvent(const std::string& model, const std::string& finishReason);
std::string openAiUsageEvent(const std::string& model, const ChatCounts& counts);
inline constexpr std::string_view kOpenAiDoneEvent = "data: [DONE]\n\n";
Json openAiCompletion(const std::string& model, std::string_view content, std::string_view thinking,
                      const ChatCounts& counts);

// A scripted reply in the endpoint's shape with the script's own counts, as scripted mode sends it.
std::string scriptedChatBody(const ScriptedReply& reply, ChatApi api, const std::string& model);

// An error body in the API's own shape.
Json chatError(ChatApi api, std::string_view message);

// What llama.cpp's server answers, with status 400, to a prompt longer than its context.
Json openAiContextExceeded(int promptTokens, int contextTokens);

// POST /api/show's answer with the given "model_info".
Json modelShowBody(const Json& modelInfo);
// The "model_info" of a gpt-oss model that takes `contextLength` tokens.
Json gptOssModelInfo(int contextLength);

}  // namespace velmora::fakes
