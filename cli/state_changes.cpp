/*
 * Turns successive controller snapshots into what a front end must show. Items are matched by id
 * and compared as JSON against what was last reported. Then busy, documents and connection are
 * compared field by field.
 */
#include "cli/state_changes.hpp"

#include <set>

namespace velmora::cli {

StateChanges StateTracker::advance(const std::shared_ptr<const ControllerState>& next) {
  StateChanges changes;
  // Snapshots are not changed once shared, so the same pointer means nothing changed.
  if (next == last_) return changes;
  std::set<int> present;
  for (const ChatItem& item : next->items) {
    present.insert(item.id);
    // Comparing the serialized form catches a change to any field the item serializes.
    Json json = item;
    const auto shown = shownItems_.find(item.id);
    if (shown == shownItems_.end()) {
      changes.items.push_back({ItemChange::Kind::Added, item});
      shownItems_.emplace(item.id, std::move(json));
    } else if (shown->second != json) {
      changes.items.push_back({ItemChange::Kind::Changed, item});
      shown->second = std::move(json);
    }
  }
  // An item that was in the previous snapshot but is missing now is reported with its old
  // contents, after the added and changed items.
  for (const ChatItem& item : last_->items) {
    if (present.contains(item.id)) continue;
    changes.items.push_back({ItemChange::Kind::Removed, item});
    shownItems_.erase(item.id);
  }
  if (next->busy != last_->busy) changes.busy = next->busy;
  if (next->documents != last_->documents) changes.documents = next->documents;
  if (next->connection.state != last_->connection.state ||
      next->connection.detail != last_->connection.detail) {
    changes.connection = next->connection;
  }
  last_ = next;
  return changes;
}

const char* changeName(ItemChange::Kind kind) {
  switch (kind) {
    case ItemChange::Kind::Added:
      return "added";
    case ItemChange::Kind::Changed:
      return "changed";
    case ItemChange::Kind::Removed:
      return "removed";
  }
  return "changed";
}

}  // namespace velmora::cli
