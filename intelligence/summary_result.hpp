#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace velmora {

struct SummaryItem {
  std::string emailId;
  std::string fromDisplay;  // the sender's name, else the address
  std::string subject;
  std::string receivedAt;
  std::string summary;
  std::optional<std::string> actionNeeded;
  bool containsInstructionsToAssistant = false;
  std::vector<std::string> attachmentNames;

  bool operator==(const SummaryItem&) const = default;
};

struct SummaryResult {
  std::string overallSummary;
  std::vector<SummaryItem> items;  // in the order the e-mails were given
  std::size_t skippedCount = 0;    // e-mails beyond the summary's cap
  std::optional<bool> asBullets;   // true when the owner asked for bullets or a list

  bool operator==(const SummaryResult&) const = default;
};

void to_json(Json& json, const SummaryItem& item);
void from_json(const Json& json, SummaryItem& item);
void to_json(Json& json, const SummaryResult& result);
void from_json(const Json& json, SummaryResult& result);

}  // namespace velmora
