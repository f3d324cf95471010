#include "net/curl_http_client.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/error.hpp"
#include "base/text.hpp"

namespace velmora::net {
namespace {

constexpr long kMaxRedirects = 10;

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Collects the response: headers are reset at each new status line, so after redirects only
// the final response's head remains.
struct ResponseSink {
  HttpResponse response;
  const Cancellation* cancellation = nullptr;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<ResponseSink*>(user);
  sink->response.body.append(data, size * count);
  return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<ResponseSink*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    sink->response.headers.clear();
    const std::size_t firstSpace = line.find(' ');
    const std::size_t secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    sink->response.statusText = secondSpace == std::string_view::npos
                                    ? ""
                                    : std::string(text::trim(line.substr(secondSpace + 1)));
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    sink->response.headers.push_back({std::string(text::trim(line.substr(0, colon))),
                                      std::string(text::trim(line.substr(colon + 1)))});
  }
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* sink = static_cast<const ResponseSink*>(user);
  return sink->cancellation != nullptr && sink->cancellation->isCancelled() ? 1 : 0;
}

bool hasSupportedScheme(std::string_view url) {
  const std::string lower = text::toLower(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

[[noreturn]] void failToReach(std::string_view url, std::string_view message) {
  throw Error("Could not reach " + hostOf(url) + ": " + std::string(message));
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
  if (!hasSupportedScheme(request.url)) {
    failToReach(request.url, "only http and https addresses can be requested");
  }
  std::unique_ptr<CURL, CurlHandleDeleter> handle(curl_easy_init());
  if (!handle) failToReach(request.url, "the HTTP client could not start");
  CURL* curl = handle.get();

  std::unique_ptr<curl_slist, CurlListDeleter> headerList;
  for (const HttpHeader& header : request.headers) {
    // "Name;" is curl's way to send a header with an empty value.
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    headerList.reset(curl_slist_append(headerList.release(), line.c_str()));
  }
  // curl adds "Expect: 100-continue" to large bodies; servers we talk to answer at once.
  headerList.reset(curl_slist_append(headerList.release(), "Expect:"));

  ResponseSink sink;
  sink.cancellation = request.cancellation.get();
  char errorBuffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
      request.method == "PATCH") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  if (request.timeout) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

  const CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    if (result == CURLE_ABORTED_BY_CALLBACK) failToReach(request.url, "the request was cancelled");
    failToReach(request.url, errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  char* effectiveUrl = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
  sink.response.status = static_cast<int>(status);
  sink.response.finalUrl = effectiveUrl != nullptr ? effectiveUrl : request.url;
  return std::move(sink.response);
}

}  // namespace velmora::net
