#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::net {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Cancels a running request from any thread; the request then fails as if it could not be sent.
class Cancellation {
 public:
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  // Time limit of this one request; none means the client's own default.
  std::optional<std::chrono::milliseconds> timeout;
  std::shared_ptr<Cancellation> cancellation;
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

// The one outbound request path. A response with an error status is returned like any other;
// a request that cannot be performed (refused address, no connection, time limit, cancel)
// throws velmora::Error "Could not reach <host>: <message>". Safe to call from several threads.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// "host" or "host:port" of an address, or the whole address when it has no recognisable host.
std::string hostOf(std::string_view url);

}  // namespace velmora::net
