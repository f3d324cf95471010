/*
 * Sends a request through the client in a loop until a response is final, attempts run out or the
 * request is cancelled. isRetryable decides whether a response ends the loop, and waitAfter picks
 * the pause before the next attempt from a numeric Retry-After or from doubling the base delay.
 * Transient RequestErrors and any other exception are captured so the loop can go on; when it
 * stops, the last response is returned or the last captured exception rethrown. Waits go through
 * the request's Cancellation when there is one, so a cancel cuts a pause short.
 */
#include "net/fetch_with_retry.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>

#include "base/json.hpp"
#include "base/text.hpp"

namespace velmora::net {
namespace {

// A 403 whose JSON body says {"error":{"errors":[{"reason":"...rateLimit..."}]}}.
bool isRateLimitRefusal(const HttpResponse& response) {
  if (response.status != 403) return false;
  // Parsed without throwing, so a body that is not JSON, or not an object with an "error" object,
  // simply counts as no rate-limit refusal.
  const Json body = Json::parse(response.body, nullptr, false);
  if (!body.is_object() || !body.contains("error") || !body["error"].is_object()) return false;
  const Json& errors = body["error"].value("errors", Json());
  if (!errors.is_array()) return false;
  return std::any_of(errors.begin(), errors.end(), [](const Json& entry) {
    // Any reason containing "ratelimit" in any case matches, e.g. "rateLimitExceeded" or
    // "userRateLimitExceeded".
    return entry.is_object() && entry.contains("reason") && entry["reason"].is_string() &&
           text::containsIgnoreCase(entry["reason"].get<std::string>(), "ratelimit");
  });
}

bool isRetryable(const HttpResponse& response, const RetryOptions& options) {
  const bool looksRetryable =
      response.status == 429 || response.status >= 500 || isRateLimitRefusal(response);
  // isFinal can only stop a retry; it never makes a 2xx or a 404 retryable.
  return looksRetryable && !(options.isFinal && options.isFinal(response));
}

// Retry-After as a number of seconds; dates and other forms are ignored.
std::optional<double> retryAfterSeconds(const HttpResponse& response) {
  const auto header = response.header("Retry-After");
  if (!header) return std::nullopt;
  const std::string value(text::trim(*header));
  if (value.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const double seconds = std::stod(value, &used);
    // The whole trimmed value must be the number: "120" gives 120, while "12abc", an HTTP date or
    // "inf" gives nothing.
    if (used != value.size() || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::chrono::milliseconds waitAfter(int failedAttempt, const HttpResponse* response,
                                    const RetryOptions& options) {
  const double cap = options.maxDelayMilliseconds;
  double wait = 0;
  // A usable Retry-After replaces the backoff, e.g. "2.5" waits 2500 ms.
  if (const auto seconds = response ? retryAfterSeconds(*response) : std::nullopt) {
    wait = *seconds * 1000.0;
  } else {
    // Doubling from the base: with 500 ms, attempt 1 waits 500, attempt 2 waits 1000, attempt 3
    // waits 2000, until the cap.
    wait = std::min(cap, options.baseDelayMilliseconds * std::pow(2.0, failedAttempt - 1));
  }
  // The clamp covers Retry-After too, so a negative value waits 0 and a huge one waits at most the
  // cap.
  return std::chrono::milliseconds(static_cast<long long>(std::clamp(wait, 0.0, cap)));
}

}  // namespace

HttpResponse fetchWithRetry(HttpClient& client, const HttpRequest& request,
                            const RetryOptions& options) {
  const auto sleep =
      options.sleep ? options.sleep : [&request](std::chrono::milliseconds duration) {
        if (request.cancellation) {
          request.cancellation->sleepFor(duration);
        } else {
          std::this_thread::sleep_for(duration);
        }
      };
  // A maxAttempts of 0 or less still makes one attempt.
  const int attempts = std::max(1, options.maxAttempts);
  int brokenAnswers = 0;
  for (int attempt = 1;; ++attempt) {
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
    try {
      response = client.send(request);
    } catch (const RequestError& error) {
      // Cancelled, Refused, TooLarge and Unanswered errors propagate at once without another
      // attempt.
      if (!error.isTransient()) throw;
      // Broken-off answers have their own budget: with a cap of 1, the second BrokenOff is thrown
      // even while attempts remain.
      if (error.cause() == RequestError::Cause::BrokenOff && options.maxBrokenAnswerRetries &&
          ++brokenAnswers > *options.maxBrokenAnswerRetries) {
        throw;
      }
      failure = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
    if (response && !isRetryable(*response, options)) return std::move(*response);
    if (attempt >= attempts) {
      if (response) return std::move(*response);
      std::rethrow_exception(failure);
    }
    // Once cancelled, no further attempt is made; the last response or failure is handed back as
    // it is.
    if (request.cancellation && request.cancellation->isCancelled()) {
      if (response) return std::move(*response);
      std::rethrow_exception(failure);
    }
    sleep(waitAfter(attempt, response ? &*response : nullptr, options));
  }
}

}  // namespace velmora::net
