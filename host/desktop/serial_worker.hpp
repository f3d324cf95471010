#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::host::desktop {

// One thread that runs posted tasks one at a time, in the order they were posted, so the
// page's commands keep their order without ever holding up the window's main loop.
class SerialWorker {
 public:
  SerialWorker();
  // Drops the tasks not yet started and waits for the running one.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> task);
  // True while a task runs or waits.
  bool busy() const;

 private:
  void loop(std::stop_token stop);

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;
  std::jthread thread_;
};

}  // namespace velmora::host::desktop
