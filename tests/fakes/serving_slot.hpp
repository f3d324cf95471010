#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace velmora::fakes {

// A model server's one slot: requests hold it one at a time, in the order they arrived; the
// others wait in line.
class ServingSlot {
 public:
  // A request's place in line, from arrival until it gives the slot back.
  class Place {
   public:
    explicit Place(ServingSlot& slot);
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    // Waits until this place holds the slot; false as soon as `stillWanted`, asked every few
    // milliseconds, says no. The place is given up when it is destroyed.
    bool waitTurn(const std::function<bool()>& stillWanted);

   private:
    ServingSlot& slot_;
    std::uint64_t ticket_;
  };

 private:
  std::uint64_t join();
  void leave(std::uint64_t ticket);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint64_t> line_;  // the front holds the slot
  std::uint64_t nextTicket_ = 0;
};

}  // namespace velmora::fakes
