/*
 * Header lookup, host extraction for error messages and Cancellation's locking. Cancellation's one
 * mutex guards the wake-up list and pairs with the condition variable, so cancel() sets the flag,
 * runs every registered wake-up and wakes sleepers under a single lock.
 */
#include "net/http_client.hpp"

#include "base/text.hpp"

namespace velmora::net {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& entry : headers) {
    // Linear scan that returns the first match, lowering both names for each entry.
    if (text::toLower(entry.name) == text::toLower(name)) return entry.value;
  }
  return std::nullopt;
}

std::string hostOf(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(url);
  std::string_view rest = url.substr(schemeEnd + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest = rest.substr(at + 1);  // never echo credentials
  }
  return rest.empty() ? std::string(url) : std::string(rest);
}

}  // namespace velmora::net

namespace velmora::net {

void Cancellation::cancel() {
  std::lock_guard lock(mutex_);
  // Set while holding the mutex, so a sleeper cannot miss the flag between checking its predicate
  // and starting to wait.
  cancelled_.store(true);
  // Wake-ups run with the lock held, so one must not call addWakeUp or removeWakeUp on the same
  // Cancellation.
  for (const auto& wakeUp : wakeUps_) wakeUp();
  cancelledSignal_.notify_all();
}

void Cancellation::sleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // Returns at once when the flag was already set before the call.
  cancelledSignal_.wait_for(lock, duration, [this] { return cancelled_.load(); });
}

Cancellation::WakeUps::iterator Cancellation::addWakeUp(std::function<void()> wakeUp) {
  std::lock_guard lock(mutex_);
  return wakeUps_.insert(wakeUps_.end(), std::move(wakeUp));
}

void Cancellation::removeWakeUp(WakeUps::iterator handle) {
  std::lock_guard lock(mutex_);
  wakeUps_.erase(handle);
}

}  // namespace velmora::net
