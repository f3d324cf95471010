/*
 * Builds the one application that the fuzz targets drive. Its shell options give it in-memory
 * preferences, a request path that refuses every call, UTC, and no model warm-up. The preferences
 * are a map behind a mutex, implementing the store interface. settle() ends the current turn
 * between inputs.
 */
#include "fuzz/offline_app.hpp"

namespace velmora::fuzz {
namespace {

app::AppShellOptions offlineOptions() {
  app::AppShellOptions options;
  options.preferences = std::make_shared<MemoryPreferences>();
  options.http = std::make_shared<OfflineHttp>();
  options.timeZone = "UTC";
  options.warmUpModel = false;
  return options;
}

}  // namespace

std::optional<std::string> MemoryPreferences::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void MemoryPreferences::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  values_[key] = value;
}

void MemoryPreferences::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
}

void MemoryPreferences::update(const std::string& key, const ValueChange& change) {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  // A missing key reaches change as nullopt, and whatever change returns is stored, so the key
  // exists afterwards even if it did not before.
  values_[key] = change(found == values_.end() ? std::nullopt : std::optional(found->second));
}

net::HttpResponse OfflineHttp::send(const net::HttpRequest& request) {
  // Refused rather than unreachable: that is never retried, so no call waits between attempts.
  throw net::RequestError(net::RequestError::Cause::Refused,
                          "Nothing is sent from here to " + net::hostOf(request.url) + ".");
}

OfflineApp& OfflineApp::instance() {
  static OfflineApp& app = *new OfflineApp;
  return app;
}

void OfflineApp::settle() {
  const auto controller = shell.controller();
  // The turn is cancelled before any wait, so the wait cannot block on a turn that would otherwise
  // keep running.
  controller->cancel();
  controller->waitUntilIdle();
  shell.waitUntilRetired();
}

OfflineApp::OfflineApp() : shell(offlineOptions()), feed(shell), commands(app::appCommands(shell)) {
  // Blocks until the shell is done with its saved credentials, before the first input runs.
  shell.waitForSavedCredentials();
}

}  // namespace velmora::fuzz
