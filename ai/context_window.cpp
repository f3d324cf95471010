/*
 * Estimates prompt size cheaply from its characters and picks a context window from a doubling
 * ladder. The sizer remembers the largest window already sent, so later requests never ask for a
 * smaller one.
 */
#include "ai/context_window.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ai/model_call.hpp"
#include "base/utf8.hpp"

namespace velmora::ai {
namespace {

constexpr int kSmallestWindow = 8192;
constexpr int kAsciiCharactersPerToken = 3;
constexpr int kTokensPerMessage = 8;  // role markers and separators of a chat template
// An answer with less room than this is not worth asking for.
constexpr int kLeastAnswerTokens = 1024;

int estimateTextTokens(std::string_view text) {
  int ascii = 0;
  int other = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    if (static_cast<unsigned char>(text[offset]) < 0x80) {
      ++ascii;
      ++offset;
    } else {
      utf8::decodeAt(text, offset);
      ++other;
    }
  }
  // ASCII characters round up to whole tokens: 10 ASCII bytes and 2 accented letters give 4 + 2 =
  // 6.
  return (ascii + kAsciiCharactersPerToken - 1) / kAsciiCharactersPerToken + other;
}

}  // namespace

int estimatePromptTokens(const std::vector<ChatMessage>& messages) {
  int tokens = 0;
  for (const ChatMessage& message : messages) {
    tokens += estimateTextTokens(message.content) + kTokensPerMessage;
  }
  return tokens;
}

int contextLadderRung(int tokens) {
  long long rung = kSmallestWindow;
  while (rung < tokens) rung *= 2;
  // The ladder doubles from 8192, so 20000 tokens gives 32768; the cap keeps the result within
  // int.
  return static_cast<int>(std::min<long long>(rung, 1LL << 30));
}

ContextBudget ContextWindowSizer::budgetFor(int promptTokens, std::optional<int> modelLimit,
                                            const std::string& model) {
  std::lock_guard lock(mutex_);
  // With an output budget of 4096 and a 10000-token prompt, the rung for 14096 is 16384, unless a
  // larger window was sent earlier.
  const int wanted = std::max(contextLadderRung(promptTokens + maxOutputTokens_), largestSent_);
  if (!modelLimit || wanted <= *modelLimit) {
    largestSent_ = wanted;
    return {wanted, maxOutputTokens_};
  }
  const int roomForAnswer = *modelLimit - promptTokens;
  if (roomForAnswer < kLeastAnswerTokens) {
    throw ModelCallError(
        ModelCallError::Cause::ContextOverflow,
        fmt::format("The prompt did not fit your model's context window: it needs about {} tokens "
                    "and \"{}\" holds {}. Choose a model with a larger context window.",
                    promptTokens + kLeastAnswerTokens, model, *modelLimit));
  }
  // When the window is capped, the model's own limit becomes the remembered size, so later
  // requests keep asking for it.
  largestSent_ = *modelLimit;
  return {*modelLimit, std::min(maxOutputTokens_, roomForAnswer)};
}

}  // namespace velmora::ai
