#pragma once

#include <chrono>
#include <functional>

#include "net/http_client.hpp"

namespace velmora::net {

struct RetryOptions {
  int maxAttempts = 5;
  int baseDelayMilliseconds = 500;
  int maxDelayMilliseconds = 30000;
  // When given and true for a response, that response is returned even if it looks retryable.
  std::function<bool(const HttpResponse&)> isFinal;
  // How often an answer that broke off part-way is sent again; none: like any other failure.
  // A model server reads the whole prompt again for every resend.
  std::optional<int> maxBrokenAnswerRetries;
  // How to wait between attempts; tests pass one that only records the waits.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Sends the request, retrying on requests that failed on the way (not on a cancel, a refusal, an
// oversized answer or a server that never began to answer), 429, 5xx and 403 rate-limit answers
// with doubling waits (or the server's Retry-After), capped at maxDelayMilliseconds.
HttpResponse fetchWithRetry(HttpClient& client, const HttpRequest& request,
                            const RetryOptions& options = {});

}  // namespace velmora::net
