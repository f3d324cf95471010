#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "core/conversation/chat_item.hpp"

namespace velmora::cli {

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

// Remembers the last snapshot it was shown and tells what is new in the next one. Listeners
// may run on several threads and out of order, so callers pass the controller's latest
// snapshot (never an older one) under their own lock.
class StateTracker {
 public:
  StateChanges advance(const std::shared_ptr<const ControllerState>& next);

 private:
  std::shared_ptr<const ControllerState> last_ = std::make_shared<ControllerState>();
  std::map<int, Json> shownItems_;  // id -> the item as last reported
};

// What a front end shares with its controller listener. The listener holds it by shared_ptr, so
// a call still running on a controller thread when the front end unsubscribes and goes away
// finds it alive.
struct ListenerState {
  std::mutex mutex;
  std::condition_variable changed;
  StateTracker tracker;
  std::deque<StateChanges> queue;  // for a front end that prints on its own thread
};

const char* changeName(ItemChange::Kind kind);

}  // namespace velmora::cli
