/*
 * Converts SummaryItem and SummaryResult to and from JSON. Each type lists its members once in a
 * visitor template, and both the writing and the reading visitors go through that list, so the two
 * directions use the same keys in the same order.
 */
#include "intelligence/summary_result.hpp"

#include "base/json_members.hpp"

namespace velmora {
namespace {

// The Item type is deduced, so the same list serves a const item when writing and a mutable one
// when reading.
template <typename Item, typename Visit>
void forEachItemMember(Item& item, Visit visit) {
  visit("emailId", item.emailId);
  visit("fromDisplay", item.fromDisplay);
  visit("subject", item.subject);
  visit("receivedAt", item.receivedAt);
  visit("summary", item.summary);
  visit("actionNeeded", item.actionNeeded);
  visit("containsInstructionsToAssistant", item.containsInstructionsToAssistant);
  visit("attachmentNames", item.attachmentNames);
}

template <typename Result, typename Visit>
void forEachResultMember(Result& result, Visit visit) {
  visit("overallSummary", result.overallSummary);
  visit("items", result.items);
  visit("skippedCount", result.skippedCount);
  visit("asBullets", result.asBullets);
}

}  // namespace

void to_json(Json& json, const SummaryItem& item) {
  // The target is reset to an empty object first, so no keys from an earlier value survive.
  json = Json::object();
  forEachItemMember(item, json_members::Writer{json});
}
void from_json(const Json& json, SummaryItem& item) {
  // Members are filled through json_members::Reader, one key for each member listed above.
  forEachItemMember(item, json_members::Reader{json});
}
void to_json(Json& json, const SummaryResult& result) {
  json = Json::object();
  forEachResultMember(result, json_members::Writer{json});
}
void from_json(const Json& json, SummaryResult& result) {
  forEachResultMember(result, json_members::Reader{json});
}

}  // namespace velmora
