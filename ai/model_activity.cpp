/*
 * Tracks running model calls under one mutex, in a map keyed by increasing call numbers; each
 * entry holds its stage, when that stage began and when it last showed activity. begin wakes
 * anyone blocked in waitForCall. end keeps the first 256 bytes of the finished call's first
 * message for later comparison. Server news is a single slot that each note overwrites and that is
 * cleared when taken.
 */
#include "ai/model_activity.hpp"

#include <algorithm>
#include <utility>

namespace velmora::ai {
namespace {

// Enough of a prompt's start to tell the planner's prompt from any other.
constexpr std::size_t kOpeningBytes = 256;

std::string openingOf(const StructuredRequest& request) {
  if (request.messages.empty()) return "";
  return request.messages.front().content.substr(0, kOpeningBytes);
}

}  // namespace

int ModelActivity::begin(const StructuredRequest& request) {
  int call = 0;
  {
    std::lock_guard lock(mutex_);
    call = nextCall_++;
    const auto now = Clock::now();
    calls_[call] = {{ModelProgress{}, now}, openingOf(request), now};
  }
  // Notifying after the lock is released lets a woken waiter take the mutex at once.
  started_.notify_all();
  return call;
}

void ModelActivity::report(int call, const ModelProgress& progress) {
  std::lock_guard lock(mutex_);
  const auto found = calls_.find(call);
  if (found == calls_.end()) return;
  const auto now = Clock::now();
  Running& running = found->second.running;
  // The stage start time moves only when the stage changes, so token updates within a stage keep
  // its original time.
  if (running.progress.stage != progress.stage) running.stageSince = now;
  running.progress = progress;
  found->second.lastSign = now;
}

void ModelActivity::end(int call) {
  std::lock_guard lock(mutex_);
  const auto found = calls_.find(call);
  if (found == calls_.end()) return;
  lastOpening_ = std::move(found->second.opening);
  calls_.erase(found);
}

void ModelActivity::noteServer(ServerNews news) {
  std::lock_guard lock(mutex_);
  serverNews_ = std::move(news);
}

std::optional<ModelActivity::ServerNews> ModelActivity::takeServerNews() {
  std::lock_guard lock(mutex_);
  return std::exchange(serverNews_, std::nullopt);
}

std::optional<ModelActivity::Running> ModelActivity::newest() const {
  std::lock_guard lock(mutex_);
  const auto liveliest = std::max_element(
      calls_.begin(), calls_.end(),
      [](const auto& a, const auto& b) { return a.second.lastSign < b.second.lastSign; });
  if (liveliest == calls_.end()) return std::nullopt;
  return liveliest->second.running;
}

bool ModelActivity::lastPromptBeganWith(std::string_view prefix) const {
  std::lock_guard lock(mutex_);
  // The prefix is cut to the same length as the stored openings, so a long prefix can still match.
  const std::string_view start = prefix.substr(0, kOpeningBytes);
  return std::string_view(lastOpening_).starts_with(start);
}

void ModelActivity::waitForCall(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  started_.wait(lock, stop, [this] { return !calls_.empty(); });
}

}  // namespace velmora::ai
