#include "app/state_tracker.hpp"

#include <unordered_set>

namespace velmora::app {

StateChanges StateTracker::advance(const std::shared_ptr<const ControllerState>& next) {
  StateChanges changes;
  if (next == last_) return changes;
  // Most snapshots keep the previous items in place, so a walk in step settles each with one
  // comparison; the map is consulted only where the two lists part.
  const ChatItems& before = last_->items;
  std::size_t kept = 0;  // items of the last snapshot still present
  for (std::size_t i = 0; i < next->items.size(); ++i) {
    if (i < before.size() && next->items.sharesItemAt(i, before, i)) {
      ++kept;
      continue;
    }
    const ChatItem& item = next->items[i];
    if (i < before.size() && before[i].id == item.id && before[i].revision == item.revision) {
      ++kept;
      continue;
    }
    const auto [shown, isNew] = shownRevisions_.try_emplace(item.id, item.revision);
    if (isNew) {
      changes.items.push_back({ItemChange::Kind::Added, item});
      continue;
    }
    ++kept;
    if (shown->second == item.revision) continue;
    shown->second = item.revision;
    changes.items.push_back({ItemChange::Kind::Changed, item});
  }
  if (kept < before.size()) {
    std::unordered_set<int> present;
    for (const ChatItem& item : next->items) present.insert(item.id);
    for (const ChatItem& item : before) {
      if (present.contains(item.id)) continue;
      changes.items.push_back({ItemChange::Kind::Removed, item});
      shownRevisions_.erase(item.id);
    }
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

}  // namespace velmora::app
