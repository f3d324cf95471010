#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the guards changed that the user should read about in the plan's summary.
struct SummaryChanges {
  bool answeredBySummary = false;  // the steps now read emails to answer a question
  std::size_t stepCount = 0;
  bool searchesCapped = false;          // unnumbered searches show a first page of 25
  std::vector<long long> cappedLimits;  // the limits the model had named, now 25
  std::optional<std::string> deletedLabel;
  std::vector<std::string> notes;
};

// The model's summary, reworded for what the guards changed (a capped limit named in it reads
// 25, no other number changes); empty stays empty except when a question is now answered by
// reading emails. Whether a capped search has more to show is known only once it has run (see
// withShowMoreHint).
std::string composePlanSummary(std::string summary, const SummaryChanges& changes);

// A capped search's summary once its first page came back full, so "show more" finds more;
// empty stays empty.
std::string withShowMoreHint(std::string summary);

}  // namespace velmora
