/*
 * Drives fetchWithRetry with clients that answer from scripts or always throw. The tests check how
 * many attempts are sent, how long it waits between them and what comes back or is rethrown.
 * Recorded swaps the sleep for a recorder, so waits are checked without passing. Only the last
 * test sleeps for real, and a cancellation must end that wait.
 */
#include "net/fetch_with_retry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "base/error.hpp"

namespace velmora::net {
namespace {

// Answers from a list of outcomes: a response, or a thrown request when the status is 0.
class ScriptedClient final : public HttpClient {
 public:
  // Holds the scripted outcomes in order.
  explicit ScriptedClient(std::deque<HttpResponse> outcomes) : outcomes_(std::move(outcomes)) {}
  HttpResponse send(const HttpRequest&) override {
    ++sent;
    // The last outcome is never removed, so once the list is down to one entry, every further send
    // repeats it.
    HttpResponse next = outcomes_.size() > 1 ? outcomes_.front() : outcomes_.back();
    if (outcomes_.size() > 1) outcomes_.pop_front();
    // Status 0 stands for an unreachable server and is thrown as a plain Error, not a
    // RequestError.
    if (next.status == 0) throw Error("Could not reach example.test: connection refused");
    return next;
  }
  // Atomic because the canceller thread reads it while fetchWithRetry sends on another thread.
  std::atomic<int> sent = 0;

 private:
  std::deque<HttpResponse> outcomes_;
};

HttpResponse response(int status, std::string body = "", std::vector<HttpHeader> headers = {}) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

struct Recorded {
  std::vector<long long> waits;
  // Builds options whose sleep only records each wait in milliseconds.
  RetryOptions options(int maxAttempts, int baseDelay) {
    RetryOptions o;
    o.maxAttempts = maxAttempts;
    o.baseDelayMilliseconds = baseDelay;
    o.sleep = [this](std::chrono::milliseconds d) { waits.push_back(d.count()); };
    return o;
  }
};

TEST(FetchWithRetry, DoublesTheWaitAndReturnsTheLastRetryableResponse) {
  ScriptedClient client({response(503, "busy")});
  Recorded recorded;
  // Four attempts mean three waits, doubling from 1000; the last 503 is returned rather than
  // thrown.
  const HttpResponse last = fetchWithRetry(client, {}, recorded.options(4, 1000));
  EXPECT_EQ(client.sent, 4);
  EXPECT_EQ(last.status, 503);
  EXPECT_EQ(recorded.waits, (std::vector<long long>{1000, 2000, 4000}));
}

TEST(FetchWithRetry, ReadsRetryAfterAndCapsIt) {
  const std::vector<std::pair<std::string, long long>> cases = {
      {"120", 30000}, {"2", 2000}, {"0.5", 500}, {"soon", 1000}, {"", 1000}};
  for (const auto& [header, wait] : cases) {
    ScriptedClient client({response(429, "", {{"retry-after", header}}), response(200)});
    Recorded recorded;
    EXPECT_EQ(fetchWithRetry(client, {}, recorded.options(3, 1000)).status, 200);
    EXPECT_EQ(recorded.waits, (std::vector<long long>{wait})) << header;
  }
}

TEST(FetchWithRetry, DecidesWhichAnswersAreWorthAnotherAttempt) {
  const std::string rateLimited = R"({"error":{"errors":[{"reason":"userRateLimitExceeded"}]}})";
  const std::string forbidden = R"({"error":{"errors":[{"reason":"insufficientPermissions"}]}})";
  struct Case {
    HttpResponse first;
    int expectedSends;
  };
  // A 403 is retried only when its body gives a rate-limit reason. A 404 ends at once, while a 500
  // or a thrown request is tried again, and the client's second answer is a 200.
  const std::vector<Case> cases = {
      {response(403, rateLimited), 2},
      {response(403, forbidden), 1},
      {response(403, "<html>"), 1},
      {response(404), 1},
      {response(500), 2},
      {response(0), 2},
      {response(200), 1},
  };
  for (const auto& c : cases) {
    ScriptedClient client({c.first, response(200)});
    Recorded recorded;
    fetchWithRetry(client, {}, recorded.options(3, 10));
    EXPECT_EQ(client.sent, c.expectedSends) << c.first.status << " " << c.first.body;
  }
}

TEST(FetchWithRetry, StopsOnAFinalAnswerAndRethrowsTheLastFailure) {
  ScriptedClient limited({response(429, "quota"), response(200)});
  Recorded recorded;
  RetryOptions options = recorded.options(4, 10);
  // isFinal returning true stops retrying and hands back that 429 as it is.
  options.isFinal = [](const HttpResponse& r) { return r.body == "quota"; };
  EXPECT_EQ(fetchWithRetry(limited, {}, options).status, 429);
  EXPECT_EQ(limited.sent, 1);

  ScriptedClient unreachable({response(0)});
  // Once all three attempts throw, the last failure is rethrown.
  EXPECT_THROW(fetchWithRetry(unreachable, {}, recorded.options(3, 10)), Error);
  EXPECT_EQ(unreachable.sent, 3);
}

// A failure that another attempt cannot mend ends at once.
TEST(FetchWithRetry, RetriesOnlyFailuresOnTheWay) {
  using Cause = RequestError::Cause;
  for (const auto& [cause, sends] : std::vector<std::pair<Cause, int>>{{Cause::NoConnection, 3},
                                                                       {Cause::Stalled, 3},
                                                                       {Cause::TimedOut, 3},
                                                                       {Cause::Cancelled, 1},
                                                                       {Cause::Refused, 1},
                                                                       {Cause::TooLarge, 1},
                                                                       {Cause::Unanswered, 1},
                                                                       {Cause::BrokenOff, 3}}) {
    int sent = 0;
    // The count is held by reference, so it is still readable after the throw.
    struct Failing final : HttpClient {
      Cause cause;
      int& sent;
      Failing(Cause c, int& s) : cause(c), sent(s) {}
      HttpResponse send(const HttpRequest&) override {
        ++sent;
        throw RequestError(cause, "failed");
      }
    } client(cause, sent);
    Recorded recorded;
    EXPECT_THROW(fetchWithRetry(client, {}, recorded.options(3, 10)), RequestError);
    // The cause is printed as a number when the count differs.
    EXPECT_EQ(sent, sends) << static_cast<int>(cause);
  }
}

// A model server reads the whole prompt again for each resend, so a broken answer is sent again
// only as often as asked, even when more attempts are left.
TEST(FetchWithRetry, ABrokenAnswerIsSentAgainOnlyAsOftenAsAsked) {
  struct BreakingOff final : HttpClient {
    int sent = 0;
    HttpResponse send(const HttpRequest&) override {
      ++sent;
      throw RequestError(RequestError::Cause::BrokenOff, "broke off");
    }
  };
  // Five retries still give only four sends, because maxAttempts is 4.
  for (const auto& [retries, sends] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {5, 4}}) {
    BreakingOff client;
    Recorded recorded;
    RetryOptions options = recorded.options(4, 10);
    options.maxBrokenAnswerRetries = retries;
    try {
      fetchWithRetry(client, {}, options);
      ADD_FAILURE() << "no failure";
    } catch (const RequestError& error) {
      EXPECT_EQ(error.cause(), RequestError::Cause::BrokenOff);
    }
    EXPECT_EQ(client.sent, sends) << retries;
  }
}

TEST(FetchWithRetry, ACancelEndsTheWaitBetweenAttempts) {
  ScriptedClient unreachable({response(0)});
  HttpRequest request;
  request.cancellation = std::make_shared<Cancellation>();
  RetryOptions options;
  options.maxAttempts = 3;
  // The wait after the first failure would be a minute, and no sleep override is set, so the test
  // ends quickly only if the cancel cuts that wait short.
  options.baseDelayMilliseconds = 60000;
  // Cancels during the long wait after the first attempt, however late that attempt runs.
  std::jthread canceller([&unreachable, cancellation = request.cancellation] {
    while (unreachable.sent == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Gives fetchWithRetry time to enter the wait before the cancel.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancellation->cancel();
  });
  EXPECT_THROW(fetchWithRetry(unreachable, request, options), Error);
  // Exactly two sends: after the cut wait one more attempt reaches this client, which ignores the
  // cancellation, and no third attempt follows.
  EXPECT_EQ(unreachable.sent, 2);
}

}  // namespace
}  // namespace velmora::net
