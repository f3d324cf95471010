/*
 * Queues replaced controllers and drops them on one worker thread, outside the lock, so retire
 * only enqueues and returns.
 */
#include "app/controller_retirer.hpp"

namespace velmora::app {

ControllerRetirer::ControllerRetirer()
    : thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

ControllerRetirer::~ControllerRetirer() {
  thread_.request_stop();
  thread_.join();
}

void ControllerRetirer::retire(std::shared_ptr<AssistantController> controller) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(controller));
  }
  changed_.notify_all();
}

void ControllerRetirer::waitUntilEmpty() {
  std::unique_lock lock(mutex_);
  // destroying_ covers the moment when a controller has left the queue but is still being
  // destroyed, so an empty queue alone does not end the wait.
  changed_.wait(lock, [this] { return queue_.empty() && !destroying_; });
}

void ControllerRetirer::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    // Once a stop is requested, the wait still returns true while controllers remain, so the
    // destructor drains the queue before the thread ends.
    changed_.wait(lock, stop, [this] { return !queue_.empty(); });
    if (queue_.empty()) return;  // asked to stop with nothing left
    std::shared_ptr<AssistantController> controller = std::move(queue_.front());
    queue_.pop_front();
    destroying_ = true;
    lock.unlock();
    controller.reset();  // the last owner, unless a command still holds it
    lock.lock();
    destroying_ = false;
    changed_.notify_all();
  }
}

}  // namespace velmora::app
