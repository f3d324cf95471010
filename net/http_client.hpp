#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace velmora::net {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Cancels running requests from any thread; they then fail as cancelled. A request in flight
// registers a wake-up so that it ends at once instead of at its next poll.
class Cancellation {
 public:
  using WakeUps = std::list<std::function<void()>>;

  void cancel();
  bool isCancelled() const { return cancelled_.load(); }
  // Sleeps for the duration or until cancelled, whichever comes first.
  void sleepFor(std::chrono::milliseconds duration);

  // Runs wakeUp on cancel() until the returned handle is handed to removeWakeUp.
  WakeUps::iterator addWakeUp(std::function<void()> wakeUp);
  void removeWakeUp(WakeUps::iterator handle);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::condition_variable cancelledSignal_;
  WakeUps wakeUps_;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  // Time limit of this one request; none means the client's own default.
  std::optional<std::chrono::milliseconds> timeout;
  std::shared_ptr<Cancellation> cancellation;
  // The request fails when nothing at all arrives for this long.
  std::chrono::milliseconds stallLimit = std::chrono::seconds(60);
  // How long to wait for the first byte of the body. When set, the stall limit counts only from
  // that byte on: a model server says nothing while it loads a model and reads a long prompt.
  std::optional<std::chrono::milliseconds> firstByteLimit;
  // Receives the body piece by piece as it arrives (it is still collected in the response); the
  // page of a redirect that is followed is not passed on. Called on the sending thread; must be
  // quick.
  std::function<void(std::string_view)> onBodyData;
  // A larger response body is refused while it arrives; none means no cap.
  std::optional<std::size_t> maxResponseBytes;
};

struct HttpResponse {
  int status = 0;
  std::string statusText;
  std::string finalUrl;  // after redirects
  std::vector<HttpHeader> headers;
  std::string body;

  bool ok() const { return status >= 200 && status < 300; }
  // The first header with this name, compared ignoring ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

// A request that could not be performed; what() is the sentence for the user.
class RequestError : public Error {
 public:
  enum class Cause {
    NoConnection,  // no connection, or it broke before the answer was whole
    Stalled,       // connected, then nothing arrived for the stall limit
    TimedOut,      // the request's own time limit ran out
    Cancelled,     // the Cancellation was used
    Refused,       // not sent: an unsupported scheme or a redirect to another origin
    TooLarge,      // the response body went over the request's cap
    Unanswered,    // connected, but the body did not begin within the first-byte limit
    BrokenOff,     // the connection broke or stalled after the body had begun
  };
  RequestError(Cause cause, const std::string& message) : Error(message), cause_(cause) {}
  Cause cause() const { return cause_; }
  // Whether sending the same request again may help.
  bool isTransient() const {
    return cause_ == Cause::NoConnection || cause_ == Cause::Stalled || cause_ == Cause::TimedOut ||
           cause_ == Cause::BrokenOff;
  }

 private:
  Cause cause_;
};

// The one outbound request path. A response with an error status is returned like any other;
// a request that cannot be performed throws RequestError: "Could not reach <host>: <message>"
// without a connection, "<host> stopped answering ..." after a stall, and a sentence naming both
// origins for a redirect elsewhere. Safe to call from several threads.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// "host" or "host:port" of an address, or the whole address when it has no recognisable host.
std::string hostOf(std::string_view url);

}  // namespace velmora::net
