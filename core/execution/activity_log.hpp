#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/preference_store.hpp"

namespace velmora {

// One change the assistant made to a real mailbox, or one undo.
struct ActivityEntry {
  std::string occurredAt;  // ISO 8601 UTC with milliseconds
  std::string stepId;      // "undo-<turn>" for an undo, "support" for a problem report
  std::string action;      // the step type, or "undo"
  std::string provider;
  std::vector<std::string> emailIds;
  std::vector<std::string> emailSubjects;
  std::optional<std::vector<std::string>> draftIds;  // sends only
  std::optional<std::string> note;
  int succeededCount = 0;
  int failedCount = 0;
  std::string mailbox;  // the signed-in account, added when the entry is stored

  bool operator==(const ActivityEntry&) const = default;
};

void to_json(Json& json, const ActivityEntry& entry);
void from_json(const Json& json, ActivityEntry& entry);

// The label an action is shown with ("Moved to Trash"); unknown actions unchanged.
std::string activityActionLabel(const std::string& action);

// The log, kept under "tessaly.activityLog.v1", oldest first, at most 1000 entries. Storage
// failures never reach the caller: the mailbox change has happened whether or not it was logged.
class ActivityLog {
 public:
  static constexpr const char* kStorageKey = "tessaly.activityLog.v1";
  static constexpr std::size_t kMaxEntries = 1000;

  explicit ActivityLog(PreferenceStore& store) : store_(store) {}

  std::vector<ActivityEntry> load() const;
  void append(ActivityEntry entry, const std::string& mailbox);
  void clear();

 private:
  PreferenceStore& store_;
};

// The log as CSV for a spreadsheet: header row, one row per entry, CRLF line ends, cells that
// could be read as formulas defused with a leading apostrophe.
std::string activityCsv(const std::vector<ActivityEntry>& entries);

}  // namespace velmora
