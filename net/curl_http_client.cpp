/*
 * Sends HTTP requests through libcurl and follows redirects itself, so it can keep them on one
 * origin. send loops over Transfers, one per hop. Each Transfer configures an easy handle and
 * drives it through its own multi handle, so it can check for cancellation, the first-byte limit
 * and the stall limit between polls. Headers and body are collected into a ResponseSink by the
 * onHeader and onBody callbacks. When a transfer fails, failWith turns curl's result and the
 * sink's flags into a RequestError with a Cause and a sentence naming the host.
 */
#include "net/curl_http_client.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include <charconv>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "base/text.hpp"
#include "net/curl_handles.hpp"
#include "net/origin.hpp"
#include "net/subject_alt_name.hpp"

namespace velmora::net {
namespace {

using Cause = RequestError::Cause;
using Clock = std::chrono::steady_clock;

// Counts the redirects already followed: an eleventh redirect answer in a row fails.
constexpr int kMaxRedirects = 10;
// How long one wait for activity may last; a cancel wakes it earlier.
constexpr std::chrono::milliseconds kPollInterval{250};

// Only these statuses are followed; 300 and 304 come back as responses.
bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Collects one response and notes when anything last arrived.
struct ResponseSink {
  HttpResponse response;
  // Kept apart from response.status, which perform sets only at the end, so onBody can tell a
  // redirect's page while it arrives.
  int status = 0;  // of the response now arriving, from its status line
  std::optional<std::size_t> maxBodyBytes;
  std::function<void(std::string_view)> onBodyData;
  // Holds the listener's exception until failWith rethrows it, after curl has returned.
  std::exception_ptr bodyDataFailure;
  bool tooLarge = false;
  bool bodyBegan = false;
  Clock::time_point lastArrival = Clock::now();

  void noteArrival() { lastArrival = Clock::now(); }
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<ResponseSink*>(user);
  sink->noteArrival();
  sink->bodyBegan = true;
  const std::size_t bytes = size * count;
  // With a 1,000-byte limit, 900 bytes kept and 200 more arriving, the total of 1,100 is over the
  // limit, so the chunk is dropped and the transfer ends.
  if (sink->maxBodyBytes && sink->response.body.size() + bytes > *sink->maxBodyBytes) {
    sink->tooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  sink->response.body.append(data, bytes);
  // A redirect's own page is not part of the answer the listener waits for.
  if (sink->onBodyData && !isRedirect(sink->status)) {
    try {
      sink->onBodyData(std::string_view(data, bytes));
    } catch (...) {  // no exception may cross curl's C frames
      sink->bodyDataFailure = std::current_exception();
      return 0;
    }
  }
  return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<ResponseSink*>(user);
  sink->noteArrival();
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // Each status line starts a new response, as after a redirect or an interim 100 answer, so
    // earlier headers are dropped.
    sink->response.headers.clear();
    const std::size_t firstSpace = line.find(' ');
    const std::size_t secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    sink->status = 0;
    if (firstSpace != std::string_view::npos) {
      // from_chars stops at the first non-digit, so "HTTP/1.1 404 Not Found" gives 404 and "Not
      // Found". "HTTP/2 200" has no second space, so it gives no status text.
      std::from_chars(line.data() + firstSpace + 1, line.data() + line.size(), sink->status);
    }
    sink->response.statusText = secondSpace == std::string_view::npos
                                    ? ""
                                    : std::string(text::trim(line.substr(secondSpace + 1)));
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    sink->response.headers.push_back({std::string(text::trim(line.substr(0, colon))),
                                      std::string(text::trim(line.substr(colon + 1)))});
  }
  return size * count;
}

bool hasSupportedScheme(std::string_view url) {
  const std::string lower = text::toLower(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

[[noreturn]] void fail(Cause cause, std::string message) {
  throw RequestError(cause, std::move(message));
}

[[noreturn]] void failToReach(std::string_view url, std::string_view message) {
  fail(Cause::NoConnection, "Could not reach " + hostOf(url) + ": " + std::string(message));
}

// "60 seconds", or "300 ms" for a limit that is not whole seconds.
std::string durationText(std::chrono::milliseconds limit) {
  const auto milliseconds = limit.count();
  // 60000 ms gives "60 seconds" and 1500 ms gives "1500 ms".
  return milliseconds % 1000 == 0 ? fmt::format("{} seconds", milliseconds / 1000)
                                  : fmt::format("{} ms", milliseconds);
}

std::string megabytes(std::size_t bytes) {
  // 10,485,760 bytes gives "10 MB"; any fraction is rounded to a whole number.
  return fmt::format("{:.0f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// Registers a wake-up of the multi handle with the request's cancellation for one transfer.
class WakeUpRegistration {
 public:
  WakeUpRegistration(Cancellation* cancellation, CURLM* multi) : cancellation_(cancellation) {
    // curl_multi_wakeup interrupts curl_multi_poll, so a cancel is seen at once instead of after
    // up to kPollInterval.
    if (cancellation_) handle_ = cancellation_->addWakeUp([multi] { curl_multi_wakeup(multi); });
  }
  ~WakeUpRegistration() {
    // The wake-up is removed when run ends, before perform frees the multi handle, so a later
    // cancel cannot reach a freed handle.
    if (cancellation_) cancellation_->removeWakeUp(handle_);
  }
  WakeUpRegistration(const WakeUpRegistration&) = delete;
  WakeUpRegistration& operator=(const WakeUpRegistration&) = delete;

 private:
  Cancellation* cancellation_;
  Cancellation::WakeUps::iterator handle_;
};

// One request and its response, redirects not followed.
class Transfer {
 public:
  // request_ is a reference, so the request must outlive the Transfer. perform moves the response
  // out, so it runs once.
  explicit Transfer(const HttpRequest& request) : request_(request) {
    sink_.maxBodyBytes = request.maxResponseBytes;
    sink_.onBodyData = request.onBodyData;
  }

  // The response; redirectUrl() then tells where a redirect points.
  HttpResponse perform() {
    CurlEasy easy(curl_easy_init());
    CurlMulti multi(curl_multi_init());
    if (!easy || !multi) failToReach(request_.url, "the HTTP client could not start");
    // headers owns the curl_slist, and it must live until the transfer ends because curl keeps
    // pointing at it.
    const auto headers = configure(easy.get());
    curl_multi_add_handle(multi.get(), easy.get());
    const CURLcode result = run(multi.get(), easy.get());
    curl_multi_remove_handle(multi.get(), easy.get());
    if (result != CURLE_OK) failWith(result, easy.get());

    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location);
    // curl works out the Location target without following it; send decides whether to go there.
    redirectUrl_ = location != nullptr ? location : "";
    sink_.response.status = static_cast<int>(status);
    sink_.response.finalUrl = request_.url;
    return std::move(sink_.response);
  }

  const std::string& redirectUrl() const { return redirectUrl_; }

 private:
  CurlList configure(CURL* curl) {
    CurlList headerList;
    for (const HttpHeader& header : request_.headers) {
      // "Name;" is curl's way to send a header with an empty value.
      const std::string line =
          header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      // release and reset keep the list owned across curl_slist_append, which returns the list's
      // head.
      headerList.reset(curl_slist_append(headerList.release(), line.c_str()));
    }
    // curl adds "Expect: 100-continue" to large bodies; servers we talk to answer at once.
    headerList.reset(curl_slist_append(headerList.release(), "Expect:"));

    curl_easy_setopt(curl, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    if (request_.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // POST, PUT and PATCH always get a body, so curl sends them with a zero-length body even when
    // the body is empty.
    if (!request_.body.empty() || request_.method == "POST" || request_.method == "PUT" ||
        request_.method == "PATCH") {
      // curl reads the body straight from request_.body without copying it, so the body must stay
      // untouched until the transfer ends.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request_.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request_.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    // send follows redirects itself, so it can refuse other origins and rewrite the method.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    requireSubjectAltName(curl);
    // An empty string asks curl to offer and decode every encoding it was built with.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    if (request_.timeout) {
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.timeout->count()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink_);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink_);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer_);
    return headerList;
  }

  // Drives the transfer until it ends, is cancelled or stalls.
  CURLcode run(CURLM* multi, CURL* easy) {
    const WakeUpRegistration wakeUp(request_.cancellation.get(), multi);
    const Clock::time_point started = Clock::now();
    sink_.lastArrival = started;
    int running = 1;
    while (running > 0) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running == 0) break;
      if (request_.cancellation && request_.cancellation->isCancelled()) {
        fail(Cause::Cancelled,
             "Could not reach " + hostOf(request_.url) + ": the request was cancelled");
      }
      // Until body data arrives, only firstByteLimit applies. Headers alone do not end that wait,
      // though they do move lastArrival.
      const bool waitingForFirstByte = request_.firstByteLimit && !sink_.bodyBegan;
      if (waitingForFirstByte && Clock::now() - started >= *request_.firstByteLimit) {
        fail(Cause::Unanswered,
             fmt::format("{} did not begin to answer within {}.", hostOf(request_.url),
                         durationText(*request_.firstByteLimit)));
      }
      // Once body data has begun, a gap of stallLimit with no header or body data ends the
      // transfer.
      if (!waitingForFirstByte && Clock::now() - sink_.lastArrival >= request_.stallLimit) {
        failStalled();
      }
      // Waits at most 250 ms for socket activity, so the checks above run at least four times a
      // second.
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(kPollInterval.count()), nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        return message->data.result;
      }
    }
    // When no done message comes for this handle, as after a multi error, it counts as a receive
    // error.
    return CURLE_RECV_ERROR;
  }

  // A streamed answer that had begun and then ended early broke off; others could not be had.
  bool brokeOffMidAnswer() const { return sink_.bodyBegan && request_.onBodyData; }

  [[noreturn]] void failStalled() const {
    // If a listener had already received part of the body, the stall counts as a broken-off
    // answer; otherwise it is a plain stall.
    fail(brokeOffMidAnswer() ? Cause::BrokenOff : Cause::Stalled,
         fmt::format("{} stopped answering: nothing arrived for {}.", hostOf(request_.url),
                     durationText(request_.stallLimit)));
  }

  [[noreturn]] void failWith(CURLcode result, CURL* easy) const {
    // The order matters here. A listener's own exception and the size limit both show up as curl
    // write errors, so they are checked before curl's result.
    if (sink_.bodyDataFailure) std::rethrow_exception(sink_.bodyDataFailure);
    if (sink_.tooLarge) {
      fail(Cause::TooLarge, fmt::format("{} sent an answer larger than {}, so it was not read.",
                                        hostOf(request_.url), megabytes(*sink_.maxBodyBytes)));
    }
    const std::string message = errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(result);
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    // A timeout after a connection was made means the server was slow to finish. A timeout with no
    // connection time falls through and is reported as not reachable.
    if (result == CURLE_OPERATION_TIMEDOUT && connectedAfter > 0 && request_.timeout) {
      fail(Cause::TimedOut, fmt::format("{} did not finish answering within {}.",
                                        hostOf(request_.url), durationText(*request_.timeout)));
    }
    if (brokeOffMidAnswer()) {
      fail(Cause::BrokenOff, fmt::format("{} broke off in the middle of its answer: {}",
                                         hostOf(request_.url), message));
    }
    failToReach(request_.url, message);
  }

  const HttpRequest& request_;
  ResponseSink sink_;
  std::string redirectUrl_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

// As browsers do: 303, and 301/302 after a POST, go on as a GET without the body.
void followRedirect(HttpRequest& request, int status, std::string target) {
  // A 303 answer to a HEAD stays a HEAD. 307 and 308 keep the method and the body, so a POST
  // answered with 307 is sent again as a POST with the same body.
  if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
    request.method = request.method == "HEAD" ? "HEAD" : "GET";
    request.body.clear();
  }
  request.url = std::move(target);
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
  if (!hasSupportedScheme(request.url)) {
    fail(Cause::Refused, "Could not reach " + hostOf(request.url) +
                             ": only http and https addresses can be requested");
  }
  // current is a copy, so following redirects changes only it and never the caller's request.
  HttpRequest current = request;
  for (int redirects = 0;; ++redirects) {
    Transfer transfer(current);
    HttpResponse response = transfer.perform();
    const std::string& target = transfer.redirectUrl();
    if (!isRedirect(response.status) || target.empty()) return response;
    if (redirects == kMaxRedirects) {
      // The message names the first address asked for, not the last hop.
      failToReach(request.url, fmt::format("more than {} redirects", kMaxRedirects));
    }
    const std::string from = originOf(current.url);
    const std::string to = originOf(target);
    // A redirect to another origin is refused and never sent. So is one where either origin comes
    // out empty.
    if (!hasSupportedScheme(target) || from.empty() || to != from) {
      fail(
          Cause::Refused,
          fmt::format("{} redirected the request to {}, another server, so it was not sent there.",
                      from.empty() ? hostOf(current.url) : from, to.empty() ? hostOf(target) : to));
    }
    followRedirect(current, response.status, target);
  }
}

}  // namespace velmora::net
