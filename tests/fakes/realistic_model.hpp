#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

// The simulated model behind the realistic endpoints: how a prompt becomes tokens, what a
// context window keeps, what the prompt cache saves and how an answer comes out, in the model's
// own (simulated) time. No I/O here; realistic_chat.cpp carries it out on the wire.
namespace velmora::fakes {

using SimulatedTime = std::chrono::duration<double>;  // seconds of the model's own time

// The model's time runs `timeScale` times faster than the wall clock.
class SimulatedClock {
 public:
  using RealTime = std::chrono::steady_clock::time_point;

  explicit SimulatedClock(double timeScale)
      : timeScale_(timeScale), start_(std::chrono::steady_clock::now()) {}

  SimulatedTime now() const { return simulated(std::chrono::steady_clock::now() - start_); }
  SimulatedTime simulated(std::chrono::steady_clock::duration real) const {
    return std::chrono::duration_cast<SimulatedTime>(real) * timeScale_;
  }
  // The wall-clock moment `span` of the model's time after `from`.
  RealTime realAfter(RealTime from, SimulatedTime span) const {
    return from +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(span / timeScale_);
  }

 private:
  double timeScale_;
  RealTime start_;
};

// A token stands for this many bytes of the rendered prompt; the client estimates three
// characters per token, so a prompt it sized never counts more here.
inline constexpr std::size_t kBytesPerToken = 4;

// The chat laid out as the model's chat template does, the text its tokens are counted on.
std::string renderPrompt(const Json& messages);

int tokensIn(std::size_t bytes);  // rounded up

// What of a prompt the context window holds: a longer prompt loses its start, as a server
// keeps the last tokens.
struct PromptWindow {
  int promptTokens = 0;  // the whole prompt
  int windowTokens = 0;  // in the window
  bool cut = false;      // the start was dropped
  std::string text;      // the part in the window
};
PromptWindow fitToWindow(std::string prompt, int contextTokens);

// Consecutive pieces of the text of one token each, never splitting a UTF-8 sequence.
std::vector<std::string> tokenPieces(std::string_view text);

// The tokens a reply is written in, thinking first, cut at the request's limit.
struct AnswerPlan {
  std::vector<std::string> thinking;
  std::vector<std::string> content;
  std::string doneReason;  // "length" when the limit cut it, otherwise "stop"

  int tokens() const { return static_cast<int>(thinking.size() + content.size()); }
};
AnswerPlan planAnswer(std::string_view thinking, std::string_view content,
                      std::optional<int> maxTokens);

// How long the model stays loaded after a request when it does not say: five minutes.
inline constexpr SimulatedTime kDefaultKeepAlive{300};

// A request's keep_alive: a number of seconds or a duration text ("30m", "1h30m", "500ms");
// negative keeps the model loaded, zero unloads it at once. Nothing when the text is no duration.
std::optional<SimulatedTime> parseKeepAlive(const Json& value);

// The model in memory and its prompt cache of one slot.
class LoadedModel {
 public:
  // Whether serving a window of `contextTokens` at `now` needs a load: nothing is loaded, the
  // model sat idle past its keep-alive, or it was loaded with another window.
  bool needsLoad(int contextTokens, SimulatedTime now) const;
  void load(int contextTokens);  // with an empty cache
  void unload();
  bool loaded() const { return contextTokens_.has_value(); }

  // Tokens of the window the cache already holds. At least the last token is read again: the
  // model needs it evaluated to start writing.
  int cachedTokens(const PromptWindow& window) const;
  void remember(std::string evaluated) { cached_ = std::move(evaluated); }

  // After a request ends at `now`: stays loaded for `keepAlive`; zero unloads, negative keeps it.
  void keepFor(SimulatedTime now, SimulatedTime keepAlive);

 private:
  std::optional<int> contextTokens_;
  std::optional<SimulatedTime> unloadAt_;  // none: stays loaded
  std::string cached_;
};

}  // namespace velmora::fakes
