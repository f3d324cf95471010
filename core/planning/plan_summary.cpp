/*
 * Rewords the model's plan summary for what the guards changed, and adds the show-more hint once a
 * capped search has filled its first page.
 */
#include "core/planning/plan_summary.hpp"

#include <fmt/format.h>

#include "base/regex.hpp"
#include "base/text.hpp"

namespace velmora {

std::string composePlanSummary(std::string summary, const SummaryChanges& changes) {
  if (changes.answeredBySummary) {
    if (changes.stepCount > 1 && !summary.empty()) {
      summary += " Then I will read them to answer your question.";
    } else {
      summary = "I will read those emails to answer your question.";
    }
  }
  if (summary.empty()) return summary;
  for (const long long limit : changes.cappedLimits) {
    // The lookarounds match only a whole number. With limit 50, "the 50 newest" becomes "the 25
    // newest", while "150", "50.5" and "1,50" stay unchanged.
    summary = Regex(R"((?<![\d.,])\b)" + std::to_string(limit) + R"(\b(?![.,]?\d))")
                  .replaceAll(summary, "25");
  }
  if (changes.deletedLabel) {
    summary += fmt::format(" Then I will delete the label \"{}\" once it has no emails.",
                           *changes.deletedLabel);
  }
  if (!changes.notes.empty()) summary += " (" + text::join(changes.notes, " ") + ")";
  return summary;
}

std::string withShowMoreHint(std::string summary) {
  if (!summary.empty()) summary += " Say \"show more\" to see the next ones.";
  return summary;
}

}  // namespace velmora
