/*
 * Sends requests to the signed-in user's Gmail. send builds the URL below users/me and adds the
 * JSON body. sendWith adds a bearer token and runs fetchWithRetry. A 401 leads to one more attempt
 * with a replaced token. The answer becomes JSON, or a GmailApiError that carries the service's
 * own message. The HTTP client and the token client are shared pointers held for the object's
 * lifetime.
 */
#include "mail/gmail/gmail_api.hpp"

#include <fmt/format.h>

namespace velmora {
namespace {

constexpr int kUnauthorized = 401;

std::string serviceMessage(const net::HttpResponse& response) {
  // The parse does not throw (third argument false), so an unreadable error body falls back to the
  // status text instead of hiding the real failure.
  const Json body = Json::parse(response.body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_object()) {
    const Json& error = body["error"];
    if (error.contains("message") && error["message"].is_string()) {
      return error["message"].get<std::string>();
    }
  }
  return response.statusText;
}

}  // namespace

GmailApiError::GmailApiError(int httpStatus, const std::string& message)
    : Error(fmt::format("Gmail API error {}: {}", httpStatus, message)), httpStatus_(httpStatus) {}

GmailApi::GmailApi(std::shared_ptr<net::HttpClient> http, std::shared_ptr<GoogleTokenClient> tokens,
                   const std::string& serviceBaseUrl, net::RetryOptions retry)
    : http_(std::move(http)),
      tokens_(std::move(tokens)),
      userBaseUrl_(serviceBaseUrl + "/gmail/v1/users/me"),
      retry_(std::move(retry)) {}

std::optional<Json> GmailApi::send(const GmailRequest& request) const {
  net::HttpRequest http;
  http.method = request.method;
  http.url = userBaseUrl_ + request.path;
  if (!request.query.empty()) http.url += "?" + encodeParameters(request.query);
  if (request.body) {
    http.headers.push_back({"Content-Type", "application/json"});
    http.body = request.body->dump();
  }
  // The same token serves every retry inside fetchWithRetry; only a 401 that is still there after
  // those retries leads to a replacement.
  std::string token = tokens_->getAccessToken();
  net::HttpResponse response = sendWith(http, token);
  // A token the service stopped accepting before its time (revoked, expired early) is replaced
  // once; requests refused at the same moment share that one refresh.
  if (response.status == kUnauthorized) {
    token = tokens_->replaceRefusedToken(token);
    response = sendWith(http, token);
  }
  // Any non-ok status ends here, including a second 401.
  if (!response.ok()) throw GmailApiError(response.status, serviceMessage(response));
  // An empty body, as from a DELETE, is a success without content.
  if (response.body.empty()) return std::nullopt;
  Json parsed = Json::parse(response.body, nullptr, false);
  // A body that is not JSON is reported with a plain Error, not a GmailApiError.
  if (parsed.is_discarded()) throw Error("Gmail sent an answer that could not be read.");
  return parsed;
}

net::HttpResponse GmailApi::sendWith(net::HttpRequest request, const std::string& token) const {
  // request is taken by value, so the header is added to a copy and the second attempt after a 401
  // does not carry two Authorization headers.
  request.headers.push_back({"Authorization", "Bearer " + token});
  return net::fetchWithRetry(*http_, request, retry_);
}

}  // namespace velmora
