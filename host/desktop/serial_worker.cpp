/*
 * Runs posted tasks on its one thread in posting order: post queues and signals, loop runs one
 * task at a time with the lock released, and running_ lets busy count the task in hand.
 */
#include "host/desktop/serial_worker.hpp"

namespace velmora::host::desktop {

SerialWorker::SerialWorker() : thread_([this](std::stop_token stop) { loop(stop); }) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mutex_);
    tasks_.clear();
  }
  thread_.request_stop();
  thread_.join();
}

void SerialWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_one();
}

bool SerialWorker::busy() const {
  std::lock_guard lock(mutex_);
  return running_ || !tasks_.empty();
}

void SerialWorker::loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The wait returns false once a stop is requested with the queue empty; the destructor clears
  // the queue first.
  while (changed_.wait(lock, stop, [this] { return !tasks_.empty(); })) {
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    running_ = true;
    lock.unlock();
    task();
    lock.lock();
    running_ = false;
  }
}

}  // namespace velmora::host::desktop
