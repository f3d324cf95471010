#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/conversation/chat_item.hpp"

namespace velmora::app {

struct ItemChange {
  enum class Kind { Added, Changed, Removed };
  Kind kind = Kind::Added;
  ChatItem item;  // for Removed: the item as it was last seen
};

// What changed between two snapshots, in transcript order.
struct StateChanges {
  std::vector<ItemChange> items;
  std::optional<bool> busy;
  std::optional<std::vector<std::string>> documents;
  std::optional<ConnectionState> connection;

  bool empty() const { return items.empty() && !busy && !documents && !connection; }
};

// Remembers the last snapshot of one controller it was shown and tells what is new in the
// next one. Items are compared by identity, then by id and revision, so the cost of a change
// grows with the items that changed, not with their contents. Listeners may run on several threads
// and out of order, so callers pass the controller's latest snapshot (never an older one) under
// their own lock.
class StateTracker {
 public:
  StateChanges advance(const std::shared_ptr<const ControllerState>& next);

 private:
  std::shared_ptr<const ControllerState> last_ = std::make_shared<ControllerState>();
  std::unordered_map<int, std::uint64_t> shownRevisions_;  // id -> revision last reported
};

const char* changeName(ItemChange::Kind kind);

}  // namespace velmora::app
