#pragma once

#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/state_tracker.hpp"
#include "base/json.hpp"

// The pushed event format, version 2 (docs/events.md): every event carries "v" and "event".
namespace velmora::app::events {

inline constexpr int kFormatVersion = 2;

// A chat item as front ends read it: its own members, and for each listed email the
// importance verdict the page cannot work out itself.
Json itemJson(const ChatItem& item);
Json controllerJson(const ControllerState& state);

Json snapshot(const ShellSnapshot& snapshot);
// One event per changed item, then busy, documents and connection as they changed.
std::vector<Json> changes(const StateChanges& changes);
Json appChanged(const AppState& state);

// The event as one line of compact JSON; text that is not UTF-8 is replaced, never thrown on.
std::string serialize(const Json& event);

}  // namespace velmora::app::events
