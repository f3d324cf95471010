#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/app_shell.hpp"
#include "app/state_tracker.hpp"

namespace velmora::app {

// Turns the shell's changes into pushed events (format version 2) for any number of
// readers. Each change is worked out once, whatever the number of readers, and costs what
// changed, not the length of the transcript. A reader first gets a whole snapshot, then every
// later change in order; a new controller (start over, new settings) sends a snapshot again.
class EventFeed {
 public:
  // Gets each event as one line of compact JSON, under the feed's lock, on the thread that
  // made the change: it must be quick (queue or write the line).
  using Reader = std::function<void(const std::string& eventLine)>;

  explicit EventFeed(AppShell& shell);
  ~EventFeed();
  EventFeed(const EventFeed&) = delete;
  EventFeed& operator=(const EventFeed&) = delete;

  // Returns a function that removes the reader; after it returns, the reader is not called.
  std::function<void()> subscribe(Reader reader);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::function<void()> unsubscribe_;
};

}  // namespace velmora::app
