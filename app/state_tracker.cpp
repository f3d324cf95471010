#include "app/state_tracker.hpp"

#include <algorithm>
#include <iterator>

namespace velmora::app {

StateChanges StateTracker::advance(const std::shared_ptr<const ControllerState>& next) {
  StateChanges changes;
  if (next == last_) return changes;
  // Items keep their order: new ones are inserted, old ones changed or removed, never moved.
  // So one walk through both lists in step settles each item, most of them by a pointer
  // comparison, and the cost grows with the items that changed.
  const ChatItems& before = last_->items;
  std::vector<ItemChange> removed;
  std::size_t j = 0;  // in before
  for (std::size_t i = 0; i < next->items.size(); ++i) {
    if (j < before.size() && next->items.sharesItemAt(i, before, j)) {
      ++j;
      continue;
    }
    const ChatItem& item = next->items[i];
    const auto [shown, isNew] = shownRevisions_.try_emplace(item.id, item.revision);
    if (isNew) {
      changes.items.push_back({ItemChange::Kind::Added, item});
      continue;
    }
    // An item seen before: the ones before it in the last list that are not it are gone.
    while (j < before.size() && before[j].id != item.id) {
      removed.push_back({ItemChange::Kind::Removed, before[j]});
      shownRevisions_.erase(before[j].id);
      ++j;
    }
    if (j < before.size()) ++j;
    if (shown->second == item.revision) continue;
    shown->second = item.revision;
    changes.items.push_back({ItemChange::Kind::Changed, item});
  }
  for (; j < before.size(); ++j) {
    removed.push_back({ItemChange::Kind::Removed, before[j]});
    shownRevisions_.erase(before[j].id);
  }
  std::move(removed.begin(), removed.end(), std::back_inserter(changes.items));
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
