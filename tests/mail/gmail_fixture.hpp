/*
 * Builds a GmailProvider that talks to an in-process fake Google server through one shared curl
 * HTTP client, with a token client using the fake's client id, secret, refresh token and token
 * endpoint. Retry back-off goes to a mutex-guarded list of waits instead of sleeping, so retries
 * are fast and tests can inspect the waits. makeProvider can be called again with another clock to
 * build more providers on the same server and client.
 */
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "mail/gmail/gmail_provider.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_google_server.hpp"

namespace velmora::testing {

// A GmailProvider on the fake Google server, signed in with the fake's refresh token. Retry
// waits are recorded, not slept.
struct GmailFixture {
  // Members are initialized before this body runs, so server and http already exist when
  // makeProvider reads server.baseUrl() and http.
  GmailFixture() { provider = makeProvider(); }

  std::shared_ptr<GoogleTokenClient> makeTokens(
      std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>()) {
    return std::make_shared<GoogleTokenClient>(GoogleTokenClientOptions{
        fakes::FakeGoogleServer::kClientId, fakes::FakeGoogleServer::kClientSecret,
        fakes::FakeGoogleServer::kRefreshToken, server.baseUrl() + "/token", http, clock});
  }

  std::unique_ptr<GmailProvider> makeProvider(
      std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>()) {
    GmailProviderOptions options;
    options.http = http;
    options.tokens = makeTokens(clock);
    options.serviceBaseUrl = server.baseUrl();
    // The lambda captures this, so the fixture must outlive every provider it builds; the lock is
    // needed because retries can run on several request threads at once.
    options.retry.sleep = [this](std::chrono::milliseconds wait) {
      std::lock_guard lock(waitsMutex);
      waits.push_back(wait);
    };
    options.clock = clock;
    return std::make_unique<GmailProvider>(std::move(options));
  }

  fakes::FakeGoogleServer server;
  std::shared_ptr<net::HttpClient> http = std::make_shared<net::CurlHttpClient>();
  std::mutex waitsMutex;
  std::vector<std::chrono::milliseconds> waits;
  std::unique_ptr<GmailProvider> provider;
};

}  // namespace velmora::testing
