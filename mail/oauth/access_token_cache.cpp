/*
 * Hands out access tokens from one cached value and refreshes through the given callback when that
 * value may not be used. The first caller to find it unusable installs a shared future and
 * refreshes outside the lock. Callers arriving meanwhile wait on that future and get its token or
 * its exception.
 */
#include "mail/oauth/access_token_cache.hpp"

#include <algorithm>

namespace velmora {
namespace {

constexpr auto kEarlyRefresh = std::chrono::milliseconds(60000);

}  // namespace

AccessTokenCache::AccessTokenCache(std::shared_ptr<const time::Clock> clock,
                                   std::function<IssuedToken()> refresh)
    : clock_(std::move(clock)), refresh_(std::move(refresh)) {}

std::string AccessTokenCache::current() {
  return tokenUnless([this](const CachedToken& token) { return clock_->now() < token.reuseUntil; });
}

// The refused token is never reused. Once another caller has replaced it, the fresh token is
// returned without a second refresh.
std::string AccessTokenCache::replacing(const std::string& refused) {
  return tokenUnless([&](const CachedToken& token) {
    return token.value != refused && clock_->now() < token.reuseUntil;
  });
}

std::string AccessTokenCache::tokenUnless(const std::function<bool(const CachedToken&)>& usable) {
  std::shared_future<CachedToken> running;
  std::promise<CachedToken> mine;
  {
    std::lock_guard lock(mutex_);
    if (cached_ && usable(*cached_)) return cached_->value;
    if (running_.valid()) {
      running = running_;
    } else {
      running_ = mine.get_future().share();
    }
  }
  if (running.valid()) return running.get().value;

  try {
    CachedToken token = fetch();
    {
      std::lock_guard lock(mutex_);
      cached_ = token;
      running_ = {};
    }
    mine.set_value(token);
    return token.value;
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      // Clearing it lets the next caller start a new refresh rather than join the failed one.
      running_ = {};
    }
    mine.set_exception(std::current_exception());
    throw;
  }
}

AccessTokenCache::CachedToken AccessTokenCache::fetch() const {
  const IssuedToken issued = refresh_();
  // A short-lived token is still used for half its life, not refreshed before every request.
  const auto early = std::min<std::chrono::milliseconds>(kEarlyRefresh, issued.lifetime / 2);
  return {issued.value, clock_->now() + issued.lifetime - early};
}

}  // namespace velmora
