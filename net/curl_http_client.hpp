#pragma once

#include "net/http_client.hpp"

namespace velmora::net {

// HttpClient over libcurl: http and https only, redirects followed (at most 10), TLS
// certificates verified. Each request uses its own easy handle, so calls may overlap.
class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient();
  HttpResponse send(const HttpRequest& request) override;
};

}  // namespace velmora::net
