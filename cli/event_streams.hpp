#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/event_feed.hpp"

namespace velmora::cli {

// One open event stream of `serve`: the feed's events, formatted as server-sent events,
// waiting in its own queue until its connection writes them.
class EventStream {
 public:
  // What to write now: the queued events, else a keep-alive comment when one is due or the
  // stream was probed, else an empty text; nothing once the stream is closed.
  std::optional<std::string> take(bool keepAliveDue);
  // `wake` is called whenever take() may have something new (an event, a probe, the close), on
  // the thread that brought it, without the stream's lock held; it must be quick.
  void onChange(std::function<void()> wake);
  void push(const std::string& eventLine);
  // Asks for a comment now, so a connection whose reader has gone away fails its write and
  // ends.
  void probe();
  void close();

 private:
  // Runs `change` under the lock, then wakes the writer.
  void changeAndWake(const std::function<void()>& change);

  std::mutex mutex_;
  std::function<void()> wake_;
  std::string pending_;
  bool probing_ = false;
  bool closed_ = false;
};

// The open streams, at most `limit` at once. Every stream starts with a whole snapshot.
class EventStreams {
 public:
  EventStreams(app::EventFeed& feed, std::size_t limit);
  ~EventStreams();
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;

  // A new stream, or nothing when `limit` streams stay open even after the ones whose reader
  // has gone (a reloaded page) were found out.
  std::shared_ptr<EventStream> open();
  // Ends the stream and forgets it; called when its connection ends.
  void release(const std::shared_ptr<EventStream>& stream);
  // Ends every stream (at shutdown); open() gives nothing afterwards.
  void closeAll();

 private:
  struct Open {
    std::shared_ptr<EventStream> stream;
    std::function<void()> unsubscribe;
  };
  std::size_t probeUntilBelowLimit(std::unique_lock<std::mutex>& lock);

  app::EventFeed& feed_;
  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::deque<Open> open_;
  bool closed_ = false;
};

}  // namespace velmora::cli
