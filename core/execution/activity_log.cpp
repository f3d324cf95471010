/*
 * Keeps the record of mailbox changes in a preference store as one JSON array and exports it as
 * CSV. forEachMember names each ActivityEntry member once for the writer, the strict reader and
 * the tolerant reader, so a member added there reaches all three. Reading does not throw:
 * unparsable storage reads as empty, entries missing core members are dropped, and members of the
 * wrong type reset to defaults. append rereads the stored array inside the store's update and
 * trims it to the newest entries.
 */
#include "core/execution/activity_log.hpp"

#include <algorithm>
#include <exception>
#include <map>

#include "base/json_members.hpp"
#include "base/text.hpp"

namespace velmora {
namespace {

template <typename Entry, typename Visit>
void forEachMember(Entry& entry, Visit visit) {
  visit("occurredAt", entry.occurredAt);
  visit("stepId", entry.stepId);
  visit("action", entry.action);
  visit("provider", entry.provider);
  visit("emailIds", entry.emailIds);
  visit("emailSubjects", entry.emailSubjects);
  visit("draftIds", entry.draftIds);
  visit("note", entry.note);
  visit("succeededCount", entry.succeededCount);
  visit("failedCount", entry.failedCount);
  visit("mailbox", entry.mailbox);
}

// Entries are kept when the members the dialog and export rely on have the right types.
bool isUsable(const Json& json) {
  return json.is_object() && json.contains("occurredAt") && json["occurredAt"].is_string() &&
         json.contains("action") && json["action"].is_string() && json.contains("mailbox") &&
         json["mailbox"].is_string() && json.contains("emailSubjects") &&
         json["emailSubjects"].is_array();
}

// Reads what can be read of a stored entry; members of the wrong type fall back to defaults.
ActivityEntry entryFrom(const Json& json) {
  ActivityEntry entry;
  // Each member is read on its own, so a member of the wrong type resets only itself to its
  // value-initialised default; a string succeededCount becomes 0.
  forEachMember(entry, [&json](const char* name, auto& value) {
    try {
      json_members::Reader{json}(name, value);
    } catch (const std::exception&) {
      value = std::decay_t<decltype(value)>{};
    }
  });
  return entry;
}

std::string csvCell(std::string cell) {
  // A leading =, +, -, @, tab or CR gets an apostrophe so a spreadsheet shows the text instead of
  // evaluating it. This happens before quoting, so the apostrophe ends up inside the quotes.
  if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                        cell[0] == '\t' || cell[0] == '\r')) {
    cell.insert(cell.begin(), '\'');
  }
  // A cell holding a quote, comma, LF or CR is wrapped in quotes with each quote doubled: say
  // "hi", bob becomes "say ""hi"", bob".
  if (cell.find_first_of("\",\n\r") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string csvRow(const std::vector<std::string>& cells) {
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row += ',';
    row += csvCell(cells[i]);
  }
  return row + "\r\n";
}

// The usable entries of a stored log; a damaged value reads as an empty log.
std::vector<ActivityEntry> entriesFrom(const std::optional<std::string>& stored) {
  std::vector<ActivityEntry> entries;
  if (!stored) return entries;
  // The text is parsed without exceptions, so damaged text gives a discarded value, which is not
  // an array and reads as an empty log.
  const Json array = Json::parse(*stored, nullptr, false);
  if (!array.is_array()) return entries;
  for (const Json& json : array) {
    if (isUsable(json)) entries.push_back(entryFrom(json));
  }
  return entries;
}

}  // namespace

void to_json(Json& json, const ActivityEntry& entry) {
  json = Json::object();
  forEachMember(entry, json_members::Writer{json});
}

void from_json(const Json& json, ActivityEntry& entry) {
  forEachMember(entry, json_members::Reader{json});
}

std::string activityActionLabel(const std::string& action) {
  static const std::map<std::string, std::string> labels = {
      {"trash_emails", "Moved to Trash"},
      {"archive_emails", "Archived"},
      {"mark_read_state", "Marked read/unread"},
      {"move_emails", "Moved to a label"},
      {"create_label", "Created a label"},
      {"delete_label", "Deleted an empty label"},
      {"draft_replies", "Saved reply drafts"},
      {"draft_new_email", "Saved a new email draft"},
      {"send_drafts", "Sent drafts"},
      {"undo", "Undo"},
  };
  const auto found = labels.find(action);
  return found == labels.end() ? action : found->second;
}

std::vector<ActivityEntry> ActivityLog::load() const {
  try {
    return entriesFrom(store_.get(kStorageKey));
  } catch (const std::exception&) {
    return {};
  }
}

void ActivityLog::append(ActivityEntry entry, const std::string& mailbox) {
  entry.mailbox = mailbox;
  try {
    // Built on the log as stored at this moment, so an entry another process has just added
    // stays.
    store_.update(kStorageKey, [&entry](const std::optional<std::string>& stored) {
      std::vector<ActivityEntry> entries = entriesFrom(stored);
      entries.push_back(entry);
      // Keeps the newest kMaxEntries: with 1000 stored, adding one makes 1001 and the oldest is
      // erased.
      if (entries.size() > kMaxEntries) {
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(kMaxEntries));
      }
      const Json array = entries;
      // Invalid UTF-8 in a subject or note is replaced, instead of making dump throw and losing
      // the entry.
      return array.dump(-1, ' ', false, Json::error_handler_t::replace);
    });
  } catch (const std::exception&) {
    // A lost entry must not undo or hide the change that already happened.
  }
}

void ActivityLog::clear() {
  try {
    store_.remove(kStorageKey);
  } catch (const std::exception&) {
  }
}

std::string activityCsv(const std::vector<ActivityEntry>& entries) {
  std::string csv = csvRow({"When", "Mailbox", "Action", "Changed", "Failed", "Emails", "Note"});
  for (const ActivityEntry& entry : entries) {
    std::vector<std::string> subjects;
    // Empty subjects are skipped so the joined cell has no empty pieces between the " | "
    // separators.
    std::copy_if(entry.emailSubjects.begin(), entry.emailSubjects.end(),
                 std::back_inserter(subjects), [](const std::string& s) { return !s.empty(); });
    csv += csvRow({entry.occurredAt, entry.mailbox, activityActionLabel(entry.action),
                   std::to_string(entry.succeededCount), std::to_string(entry.failedCount),
                   text::join(subjects, " | "), entry.note.value_or("")});
  }
  return csv;
}

}  // namespace velmora
