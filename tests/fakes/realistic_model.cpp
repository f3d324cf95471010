/*
 * Computes the simulated model's behaviour without any I/O: chat messages become one tagged prompt
 * text, bytes become tokens at kBytesPerToken each, a long prompt keeps only its tail, reply text
 * splits into token pieces on UTF-8 boundaries, and keep_alive values are read as Go-style
 * durations. The results chain: renderPrompt's text goes into fitToWindow, whose PromptWindow goes
 * to LoadedModel::cachedTokens, which compares it with the text last passed to remember.
 * LoadedModel holds the loaded window size, an optional unload deadline and that one cached text;
 * load and unload both empty the cache.
 */
#include "tests/fakes/realistic_model.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace velmora::fakes {
namespace {

// A string is returned as is; for an array only parts of type "text" with a string "text" are
// joined, and any other shape yields an empty string.
std::string messageText(const Json& content) {
  if (content.is_string()) return content.get<std::string>();
  // OpenAI's list of parts: the text parts are what the template lays out.
  std::string text;
  if (content.is_array()) {
    for (const Json& part : content) {
      if (part.is_object() && part.value("type", "") == "text" && part.contains("text") &&
          part["text"].is_string()) {
        text += part["text"].get<std::string>();
      }
    }
  }
  return text;
}

// UTF-8 continuation bytes have the form 10xxxxxx, so masking the top two bits and comparing with
// 0x80 finds them.
bool isContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::optional<double> unitSeconds(std::string_view unit) {
  if (unit == "ns") return 1e-9;
  // Micro seconds are accepted as "us" and as both the micro-sign and Greek mu spellings.
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return 1e-6;
  if (unit == "ms") return 1e-3;
  if (unit == "s") return 1.0;
  if (unit == "m") return 60.0;
  if (unit == "h") return 3600.0;
  return std::nullopt;
}

// A duration text as Go's time.ParseDuration reads it, which is what Ollama uses.
std::optional<double> parseDurationText(std::string_view text) {
  double sign = 1;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '-') sign = -1;
    text.remove_prefix(1);
  }
  // A bare "0" is the only number allowed without a unit; "5" goes on to the loop and fails on its
  // empty unit.
  if (text == "0") return 0.0;
  if (text.empty()) return std::nullopt;
  double total = 0;
  while (!text.empty()) {
    // The number is the leading run of digits and dots; from_chars must consume all of it, so an
    // empty run or "1.2.3" is refused.
    const std::string_view number = text.substr(0, text.find_first_not_of("0123456789."));
    double amount = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), amount,
                                              std::chars_format::fixed);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
      return std::nullopt;
    }
    text.remove_prefix(number.size());
    // The unit runs up to the next digit or dot; "1h30m" gives 1 × 3600 then 30 × 60, 5400
    // seconds.
    const std::size_t unitEnd = text.find_first_of("0123456789.");
    const auto unit = unitSeconds(text.substr(0, unitEnd));
    if (!unit) return std::nullopt;
    total += amount * *unit;
    // unitEnd is npos when the unit ends the text, hence the min.
    text.remove_prefix(std::min(unitEnd, text.size()));
  }
  return sign * total;
}

}  // namespace

// Each object message becomes <|start|>role<|message|>text<|end|>, with an empty role when none is
// a string; a system "P" and a user "hi" give
// "<|start|>system<|message|>P<|end|><|start|>user<|message|>hi<|end|><|start|>assistant".
std::string renderPrompt(const Json& messages) {
  std::string prompt;
  if (messages.is_array()) {
    for (const Json& message : messages) {
      if (!message.is_object()) continue;
      const bool hasRole = message.contains("role") && message["role"].is_string();
      prompt += "<|start|>" + (hasRole ? message["role"].get<std::string>() : "") + "<|message|>" +
                messageText(message.contains("content") ? message["content"] : Json()) + "<|end|>";
    }
  }
  return prompt + "<|start|>assistant";
}

int tokensIn(std::size_t bytes) {
  // Ceiling division: 0 bytes are 0 tokens, 5 bytes are 2.
  return static_cast<int>((bytes + kBytesPerToken - 1) / kBytesPerToken);
}

PromptWindow fitToWindow(std::string prompt, int contextTokens) {
  PromptWindow window;
  window.promptTokens = tokensIn(prompt.size());
  // promptTokens > contextTokens implies more than contextTokens × 4 bytes, so the erase below
  // removes a positive count; a 2084-byte prompt (521 tokens) in a 64-token window keeps its last
  // 256 bytes.
  window.cut = window.promptTokens > contextTokens;
  window.windowTokens = window.cut ? contextTokens : window.promptTokens;
  if (window.cut) prompt.erase(0, prompt.size() - contextTokens * kBytesPerToken);
  window.text = std::move(prompt);
  return window;
}

std::vector<std::string> tokenPieces(std::string_view text) {
  std::vector<std::string> pieces;
  while (!text.empty()) {
    // A piece takes four bytes, then grows past any continuation bytes: in two three-byte
    // characters the fifth byte continues the second, so both form one six-byte piece.
    std::size_t end = std::min(kBytesPerToken, text.size());
    while (end < text.size() && isContinuationByte(text[end])) ++end;
    pieces.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return pieces;
}

AnswerPlan planAnswer(std::string_view thinking, std::string_view content,
                      std::optional<int> maxTokens) {
  AnswerPlan plan{tokenPieces(thinking), tokenPieces(content), "stop"};
  // Thinking is kept first; with "abcd" as thinking (1 token), "efghijkl" as content (2 tokens)
  // and a limit of 2, content shrinks to "efgh". A negative limit counts as 0.
  if (maxTokens && plan.tokens() > *maxTokens) {
    const auto limit = static_cast<std::size_t>(std::max(*maxTokens, 0));
    if (plan.thinking.size() > limit) plan.thinking.resize(limit);
    // thinking was already cut to at most limit, so this subtraction cannot wrap.
    plan.content.resize(limit - plan.thinking.size());
    plan.doneReason = "length";
  }
  return plan;
}

std::optional<SimulatedTime> parseKeepAlive(const Json& value) {
  // Numbers are seconds as given, negative included; anything that is neither number nor string,
  // such as a boolean, gives nothing.
  if (value.is_number()) return SimulatedTime(value.get<double>());
  if (!value.is_string()) return std::nullopt;
  const auto seconds = parseDurationText(value.get<std::string>());
  if (!seconds) return std::nullopt;
  return SimulatedTime(*seconds);
}

bool LoadedModel::needsLoad(int contextTokens, SimulatedTime now) const {
  // Without an unload deadline the model stays loaded however long it idles.
  return !contextTokens_ || *contextTokens_ != contextTokens || (unloadAt_ && now >= *unloadAt_);
}

void LoadedModel::load(int contextTokens) {
  contextTokens_ = contextTokens;
  unloadAt_.reset();
  cached_.clear();
}

void LoadedModel::unload() {
  contextTokens_.reset();
  unloadAt_.reset();
  cached_.clear();
}

int LoadedModel::cachedTokens(const PromptWindow& window) const {
  const auto mismatch =
      std::mismatch(window.text.begin(), window.text.end(), cached_.begin(), cached_.end());
  const auto common = static_cast<std::size_t>(mismatch.first - window.text.begin());
  // Counts the common byte prefix in whole tokens, capped at windowTokens − 1 so at least one
  // token is read: the same 100-token window again gives 99, and an empty window gives 0.
  return std::min(static_cast<int>(common / kBytesPerToken), std::max(window.windowTokens - 1, 0));
}

void LoadedModel::keepFor(SimulatedTime now, SimulatedTime keepAlive) {
  // After unload there is nothing to keep, so the keep-alive is ignored.
  if (!loaded()) return;
  if (keepAlive.count() == 0) {
    unload();
    return;
  }
  if (keepAlive.count() < 0) {
    unloadAt_.reset();
  } else {
    unloadAt_ = now + keepAlive;
  }
}

}  // namespace velmora::fakes
