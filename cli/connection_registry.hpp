#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace velmora::cli {

// The connections `serve` holds open, at most `limit`. To make room, the connection that has
// waited longest for a request is closed first, then the one whose header has been coming for
// longest; a connection being answered or streaming events is never closed for room.
// Not thread-safe: the connections' thread alone uses it.
class ConnectionRegistry {
 public:
  enum class Phase { Idle, ReadingHeader, Busy };
  using Id = std::uint64_t;

  explicit ConnectionRegistry(std::size_t limit) : limit_(limit) {}

  // Closes connections until one more fits; false when every one is busy.
  bool makeRoom();
  // Closes the first connection in line to go; false when every one is busy.
  bool closeOne();
  // A new connection, idle; `close` ends it (and may call remove).
  Id add(std::function<void()> close);
  void setPhase(Id id, Phase phase);
  void remove(Id id);
  // Closes every connection (at shutdown).
  void closeAll();
  std::size_t size() const { return open_.size(); }

 private:
  struct Entry {
    Phase phase = Phase::Idle;
    std::uint64_t since = 0;  // when it entered its phase, in changes counted
    std::function<void()> close;
  };

  const std::size_t limit_;
  std::unordered_map<Id, Entry> open_;
  Id nextId_ = 0;
  std::uint64_t changes_ = 0;
};

}  // namespace velmora::cli
