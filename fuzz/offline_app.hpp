#pragma once

#include <map>
#include <mutex>

#include "app/app_commands.hpp"
#include "app/app_shell.hpp"
#include "app/event_feed.hpp"
#include "base/preference_store.hpp"
#include "net/http_client.hpp"

namespace velmora::fuzz {

// Preferences that live as long as the process.
class MemoryPreferences final : public PreferenceStore {
 public:
  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;
  void update(const std::string& key, const ValueChange& change) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

// A request path that refuses every request, so model calls fail at once and nothing leaves the
// process.
class OfflineHttp final : public net::HttpClient {
 public:
  net::HttpResponse send(const net::HttpRequest& request) override;
};

// The application as the front ends see it, on the demo mailbox, with preferences in memory, no
// secret store and the offline request path. One per fuzz process (see instance()): it keeps its
// conversation from one input to the next, as a long session does.
struct OfflineApp {
  // Never destroyed: the process may end while the function-local statics a turn reads (the
  // planner's forms) are already gone, which a real front end avoids by ending its shell first.
  static OfflineApp& instance();

  OfflineApp();
  // Stops the running turn, declining a waiting card, and waits for every controller, so no
  // work of one input runs on into the next.
  void settle();

  app::AppShell shell;
  app::EventFeed feed;
  app::CommandTable commands;
};

}  // namespace velmora::fuzz
