/*
 * Feeds each server-sent-events connection from the shared event feed and caps how many are open.
 * An EventStream queues formatted events under its own mutex and calls its wake callback outside
 * that lock, and the connection's writer drains it with take(). EventStreams subscribes each new
 * stream to the feed through a weak pointer. At the limit, open() probes every stream so
 * connections whose reader has gone fail a write and release their slot, and it waits a little for
 * that.
 */
#include "cli/event_streams.hpp"

#include <algorithm>
#include <utility>

namespace velmora::cli {
namespace {

// A reader that went away is found out on the second write after it left.
constexpr int kProbeRounds = 2;
// With two rounds, open() waits at most about 300 ms for slots to free.
constexpr std::chrono::milliseconds kProbeWait{150};

}  // namespace

std::optional<std::string> EventStream::take(bool keepAliveDue) {
  std::lock_guard lock(mutex_);
  if (closed_) return std::nullopt;
  // A keep-alive comment is written only when nothing is queued, since queued events are
  // themselves a write that tests the reader.
  const bool comment = pending_.empty() && (keepAliveDue || probing_);
  // The probe flag is cleared on every take, so one probe yields at most one comment.
  probing_ = false;
  if (comment) return std::string(": keep-alive\n\n");
  // Hands over the queued text and leaves the queue empty; when nothing is due this is an empty
  // string.
  return std::exchange(pending_, {});
}

void EventStream::onChange(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void EventStream::changeAndWake(const std::function<void()>& change) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    change();
    // The callback is copied under the lock and called after it is released, so it may call take()
    // without a deadlock.
    wake = wake_;
  }
  if (wake) wake();
}

void EventStream::push(const std::string& eventLine) {
  changeAndWake([&] {
    // Events pushed after close are dropped.
    if (closed_) return;
    pending_ += "data: ";
    pending_ += eventLine;
    pending_ += "\n\n";
  });
}

void EventStream::probe() {
  changeAndWake([this] { probing_ = true; });
}

void EventStream::close() {
  changeAndWake([this] {
    closed_ = true;
    pending_.clear();
  });
}

EventStreams::EventStreams(app::EventFeed& feed, std::size_t limit) : feed_(feed), limit_(limit) {}

EventStreams::~EventStreams() {
  closeAll();
}

std::shared_ptr<EventStream> EventStreams::open() {
  std::unique_lock lock(mutex_);
  // Closed is checked first, so nothing opens after closeAll even without waiting.
  if (closed_ || probeUntilBelowLimit(lock) >= limit_) return nullptr;
  auto stream = std::make_shared<EventStream>();
  // The feed sends the snapshot at once, so the stream's first event is the whole state.
  auto unsubscribe =
      feed_.subscribe([weak = std::weak_ptr<EventStream>(stream)](const std::string& line) {
        // The feed holds only a weak pointer: it does not keep a stream alive, and events for a
        // stream already destroyed are dropped.
        if (const auto alive = weak.lock()) alive->push(line);
      });
  open_.push_back({stream, std::move(unsubscribe)});
  return stream;
}

std::size_t EventStreams::probeUntilBelowLimit(std::unique_lock<std::mutex>& lock) {
  for (int round = 0; round < kProbeRounds && open_.size() >= limit_; ++round) {
    for (const Open& entry : open_) entry.stream->probe();
    // wait_for releases mutex_ while waiting, so release() can erase entries and notify.
    released_.wait_for(lock, kProbeWait, [this] { return open_.size() < limit_; });
  }
  return open_.size();
}

void EventStreams::release(const std::shared_ptr<EventStream>& stream) {
  // The stream is closed before the lock is taken, and unsubscribe runs after the lock is
  // released.
  stream->close();
  std::function<void()> unsubscribe;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(open_.begin(), open_.end(),
                                    [&](const Open& entry) { return entry.stream == stream; });
    // A second release, or one after closeAll, finds nothing and returns.
    if (found == open_.end()) return;
    unsubscribe = std::move(found->unsubscribe);
    open_.erase(found);
  }
  released_.notify_all();
  unsubscribe();
}

void EventStreams::closeAll() {
  std::deque<Open> closing;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The list is taken under the lock, and the streams are closed and unsubscribed outside it.
    closing.swap(open_);
  }
  released_.notify_all();
  for (Open& entry : closing) {
    entry.stream->close();
    entry.unsubscribe();
  }
}

}  // namespace velmora::cli
