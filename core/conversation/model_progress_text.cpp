/*
 * Turns a model call's progress into the working line: elapsed seconds while reading and thinking,
 * and the token count while writing.
 */
#include "core/conversation/model_progress_text.hpp"

#include <fmt/format.h>

namespace velmora {
namespace {

// No count yet in the first second: "(0 s)" reads as if nothing happened.
std::string withSeconds(const char* doing, std::chrono::seconds inStage) {
  if (inStage.count() < 1) return doing;
  return fmt::format("{} ({} s)", doing, inStage.count());
}

}  // namespace

std::string modelProgressText(const ai::ModelProgress& progress, std::chrono::seconds inStage) {
  using Stage = ai::ModelProgress::Stage;
  switch (progress.stage) {
    case Stage::Thinking:
      return withSeconds("Your AI is thinking", inStage);
    case Stage::Writing:
      // Writing shows tokens, not seconds; one token reads "1 token" and any other count reads
      // "tokens".
      return fmt::format("Your AI is writing the answer ({} {})", progress.tokens,
                         progress.tokens == 1 ? "token" : "tokens");
    case Stage::Reading:
      break;
  }
  // Reading ends here, as does any stage the switch does not return for.
  return withSeconds("Your AI is reading the request", inStage);
}

}  // namespace velmora
