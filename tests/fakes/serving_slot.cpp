/*
 * Queues requests for one slot with numbered tickets. Each Place takes the next ticket when it is
 * constructed and removes it when it is destroyed, and the ticket at the front of the deque holds
 * the slot. A waiter rechecks every 5 ms and is also woken when any place leaves.
 */
#include "tests/fakes/serving_slot.hpp"

#include <algorithm>
#include <chrono>

namespace velmora::fakes {
namespace {

constexpr std::chrono::milliseconds kCheckInterval{5};

}  // namespace

ServingSlot::Place::Place(ServingSlot& slot) : slot_(slot), ticket_(slot.join()) {}

ServingSlot::Place::~Place() {
  slot_.leave(ticket_);
}

bool ServingSlot::Place::waitTurn(const std::function<bool()>& stillWanted) {
  std::unique_lock lock(slot_.mutex_);
  while (slot_.line_.front() != ticket_) {
    slot_.changed_.wait_for(lock, kCheckInterval);
    // stillWanted runs with the mutex released, so it may block or take time without holding up
    // join and leave.
    lock.unlock();
    const bool wanted = stillWanted();
    lock.lock();
    if (!wanted) return false;
  }
  return true;
}

std::uint64_t ServingSlot::join() {
  std::lock_guard lock(mutex_);
  line_.push_back(nextTicket_);
  return nextTicket_++;
}

void ServingSlot::leave(std::uint64_t ticket) {
  {
    std::lock_guard lock(mutex_);
    line_.erase(std::find(line_.begin(), line_.end(), ticket));
  }
  changed_.notify_all();
}

}  // namespace velmora::fakes
