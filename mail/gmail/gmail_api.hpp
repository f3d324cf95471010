#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "mail/gmail/google_token_client.hpp"
#include "net/fetch_with_retry.hpp"
#include "net/url_encoding.hpp"

namespace velmora {

// An unsuccessful answer of the Gmail service, after the retries.
class GmailApiError : public Error {
 public:
  GmailApiError(int httpStatus, const std::string& message);
  int httpStatus() const { return httpStatus_; }

 private:
  int httpStatus_;
};

struct GmailRequest {
  std::string method = "GET";
  std::string path;  // below /gmail/v1/users/me
  UrlParameters query;
  std::optional<Json> body;
};

// The signed-in user's Gmail over the one request path: a fresh access token for each request
// (kept for its retries, replaced once when the service refuses it), fetchWithRetry, and the
// service's error message on failure.
class GmailApi {
 public:
  GmailApi(std::shared_ptr<net::HttpClient> http, std::shared_ptr<GoogleTokenClient> tokens,
           const std::string& serviceBaseUrl, net::RetryOptions retry);

  // The answer as JSON, or nothing when it is empty. Throws GmailApiError.
  std::optional<Json> send(const GmailRequest& request) const;

 private:
  net::HttpResponse sendWith(net::HttpRequest request, const std::string& token) const;

  std::shared_ptr<net::HttpClient> http_;
  std::shared_ptr<GoogleTokenClient> tokens_;
  std::string userBaseUrl_;
  net::RetryOptions retry_;
};

}  // namespace velmora
