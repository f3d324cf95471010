#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/time.hpp"

namespace velmora {

// A new access token and how long the service says it lives.
struct IssuedToken {
  std::string value;
  std::chrono::milliseconds lifetime{0};
};

// Short-lived access tokens from a refresh. A token is reused until a minute before it expires
// (half its life for tokens that live two minutes or less); callers that need one while a refresh
// runs wait for that refresh, so only one runs at a time. Safe to call from several threads.
class AccessTokenCache {
 public:
  // `refresh` gets a new token from the service, or throws; it runs on the caller's thread.
  AccessTokenCache(std::shared_ptr<const time::Clock> clock, std::function<IssuedToken()> refresh);

  // The cached token while it is fresh, else a new one. Passes on the refresh's failure.
  std::string current();
  // A token in place of one a server refused before its time (revoked, expired early): the
  // requests refused with the same token share one refresh.
  std::string replacing(const std::string& refused);

 private:
  struct CachedToken {
    std::string value;
    time::Instant reuseUntil;
  };

  // The cached token when `usable` says it may be used; else the running refresh, or a new one.
  std::string tokenUnless(const std::function<bool(const CachedToken&)>& usable);
  CachedToken fetch() const;

  std::shared_ptr<const time::Clock> clock_;
  std::function<IssuedToken()> refresh_;
  std::mutex mutex_;
  std::optional<CachedToken> cached_;
  std::shared_future<CachedToken> running_;
};

}  // namespace velmora
