#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/conversation/assistant_controller.hpp"

namespace velmora::app {

// Destroys replaced controllers on a thread of its own. A controller being destroyed declines
// its waiting cards and then waits for its turn to unwind, which may take as long as a model
// call; whoever replaced it must not wait for that.
class ControllerRetirer {
 public:
  ControllerRetirer();
  // Destroys every controller still queued, waiting for their turns.
  ~ControllerRetirer();
  ControllerRetirer(const ControllerRetirer&) = delete;
  ControllerRetirer& operator=(const ControllerRetirer&) = delete;

  void retire(std::shared_ptr<AssistantController> controller);
  // Blocks until every controller handed over so far is gone.
  void waitUntilEmpty();

 private:
  void run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::shared_ptr<AssistantController>> queue_;
  bool destroying_ = false;
  std::jthread thread_;  // last: it starts once the members above exist
};

}  // namespace velmora::app
