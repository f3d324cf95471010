#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai/llm_client.hpp"

namespace velmora::ai {

// The tokens a prompt takes at most, from its text alone: one per three ASCII characters, one
// per other character and a few for each message's markers. Real tokenizers need fewer.
int estimatePromptTokens(const std::vector<ChatMessage>& messages);

// The smallest window of 8192, 16384, 32768 ... tokens that holds `tokens`.
int contextLadderRung(int tokens);

struct ContextBudget {
  int numCtx = 0;      // the window the server is asked for
  int numPredict = 0;  // the most tokens the answer may take
};

// Sizes the context window of each request of one client. A window never shrinks: a model
// server reloads the model, and drops its prompt cache, whenever the window changes. Safe to use
// from several threads.
class ContextWindowSizer {
 public:
  explicit ContextWindowSizer(int maxOutputTokens) : maxOutputTokens_(maxOutputTokens) {}

  // Room for the prompt and the whole output budget, capped at the model's own limit when it is
  // known; there, less room for the answer is left. Throws ModelCallError (ContextOverflow) when
  // the prompt leaves too little room for any answer.
  ContextBudget budgetFor(int promptTokens, std::optional<int> modelLimit,
                          const std::string& model);

 private:
  const int maxOutputTokens_;
  std::mutex mutex_;
  int largestSent_ = 0;
};

}  // namespace velmora::ai
