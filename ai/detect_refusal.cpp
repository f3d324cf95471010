/*
 * Classifies a model's text for the user as empty after trimming, as opening with a common refusal
 * phrase, or as neither.
 */
#include "ai/detect_refusal.hpp"

#include "base/regex.hpp"
#include "base/text.hpp"

namespace velmora::ai {

std::optional<Refusal> detectRefusal(std::string_view text) {
  static const Regex refusal(
      "^\\s*(?:i['’]m sorry,? but i (?:can['’]t|cannot|am unable|won['’]t)|sorry,? but i "
      "(?:can['’]t|cannot|won['’]t)|i (?:can['’]t|cannot|won['’]t) "
      "(?:help|assist|comply|write|do that|fulfil|fulfill)|i['’]m (?:unable|not able) to "
      "(?:help|assist|comply|write)|as an ai\\b)");
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return Refusal::kEmpty;
  // The pattern is anchored at the start, so a refusal phrase later in the text does not count.
  if (refusal.test(trimmed)) return Refusal::kRefusal;
  return std::nullopt;
}

}  // namespace velmora::ai
