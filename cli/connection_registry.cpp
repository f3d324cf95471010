/*
 * Keeps the open connections in a table keyed by ids from an increasing counter, each with its
 * phase, a stamp for when it entered that phase, and its close callback. makeRoom calls closeOne
 * until the table is below the limit. closeOne picks the lowest phase among the entries that are
 * not busy and breaks ties by the oldest stamp. Both add and setPhase take the stamp from one
 * shared counter, so stamps order events, not clock time.
 */
#include "cli/connection_registry.hpp"

#include <utility>
#include <vector>

namespace velmora::cli {

bool ConnectionRegistry::makeRoom() {
  // With a limit of zero this empties the table, then closeOne finds nothing and makeRoom returns
  // false.
  while (open_.size() >= limit_) {
    if (!closeOne()) return false;
  }
  return true;
}

bool ConnectionRegistry::closeOne() {
  auto chosen = open_.end();
  for (auto entry = open_.begin(); entry != open_.end(); ++entry) {
    const Entry& candidate = entry->second;
    if (candidate.phase == Phase::Busy) continue;
    // Phases compare in enum order, so Idle goes before ReadingHeader: an idle entry stamped 5 is
    // chosen over a header reader stamped 2.
    if (chosen == open_.end() || candidate.phase < chosen->second.phase ||
        (candidate.phase == chosen->second.phase && candidate.since < chosen->second.since)) {
      chosen = entry;
    }
  }
  if (chosen == open_.end()) return false;
  // Out of the table before it closes, so a remove() from the close finds nothing.
  const std::function<void()> close = std::move(chosen->second.close);
  open_.erase(chosen);
  close();
  return true;
}

ConnectionRegistry::Id ConnectionRegistry::add(std::function<void()> close) {
  const Id id = nextId_++;
  open_[id] = {Phase::Idle, changes_++, std::move(close)};
  return id;
}

void ConnectionRegistry::setPhase(Id id, Phase phase) {
  const auto found = open_.find(id);
  // Setting the phase it already has keeps the old stamp, so the connection keeps its place in
  // line.
  if (found == open_.end() || found->second.phase == phase) return;
  found->second.phase = phase;
  found->second.since = changes_++;
}

void ConnectionRegistry::remove(Id id) {
  open_.erase(id);
}

void ConnectionRegistry::closeAll() {
  std::vector<std::function<void()>> closing;
  // Callbacks are moved out and the table is cleared first, so a remove() made by a callback finds
  // nothing and no loop runs over a changing map.
  for (auto& [id, entry] : open_) closing.push_back(std::move(entry.close));
  open_.clear();
  for (const auto& close : closing) close();
}

}  // namespace velmora::cli
