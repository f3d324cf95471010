#include "app/event_feed.hpp"

#include <vector>

#include "app/events.hpp"

namespace velmora::app {

// What the shell's listener reaches. It holds it by shared_ptr, so a notification still
// running when the feed goes away finds it alive.
struct EventFeed::Shared {
  explicit Shared(AppShell& shell) : shell(shell) {}

  // Brings the feed up to the shell's current state and hands the events to every reader.
  void catchUp() {
    const ShellSnapshot next = shell.snapshot();
    std::vector<std::string> lines;
    if (!last.controller || next.generation != last.generation) {
      tracker = StateTracker();
      tracker.advance(next.controller);
      lines.push_back(events::serialize(events::snapshot(next)));
    } else {
      for (const Json& event : events::changes(tracker.advance(next.controller))) {
        lines.push_back(events::serialize(event));
      }
      if (*next.app != *last.app) lines.push_back(events::serialize(events::appChanged(*next.app)));
    }
    last = next;
    for (const auto& [id, reader] : readers) {
      for (const std::string& line : lines) reader(line);
    }
  }

  AppShell& shell;
  std::mutex mutex;
  ShellSnapshot last;
  StateTracker tracker;
  std::map<int, Reader> readers;
  int nextReaderId = 1;
};

EventFeed::EventFeed(AppShell& shell) : shared_(std::make_shared<Shared>(shell)) {
  unsubscribe_ = shell.subscribe([shared = shared_] {
    std::lock_guard lock(shared->mutex);
    shared->catchUp();
  });
}

EventFeed::~EventFeed() {
  unsubscribe_();
}

std::function<void()> EventFeed::subscribe(Reader reader) {
  std::lock_guard lock(shared_->mutex);
  // Whatever the others have not seen yet goes to them first; the newcomer starts from here.
  shared_->catchUp();
  reader(events::serialize(events::snapshot(shared_->last)));
  const int id = shared_->nextReaderId++;
  shared_->readers.emplace(id, std::move(reader));
  return [shared = shared_, id] {
    std::lock_guard inner(shared->mutex);
    shared->readers.erase(id);
  };
}

}  // namespace velmora::app
