/*
 * Serves the fake Google server's control endpoints. controlHandler wraps answer, which routes on
 * method and path. GET /fake/state returns messages, drafts, sent draft ids, revoked tokens and
 * the refresh count, and each POST route changes the authorization answer, the queued faults,
 * token refusal or access. Any exception, a ControlError or another, becomes a 400 response with
 * an "error" field holding its message.
 */
#include "tests/fakes/fake_google_control.hpp"

#include <httplib.h>

#include <string>

namespace velmora::fakes {
namespace {

// Marks malformed control requests, though the handler catches it like any other std::exception.
struct ControlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Json messageState(const FakeGmailMessage& message) {
  return {{"id", message.id},
          {"threadId", message.threadId},
          {"from", message.from},
          {"subject", message.subject},
          {"labelIds", message.labelIds}};
}

Json state(const FakeGoogleServer& server) {
  Json messages = Json::array();
  for (const FakeGmailMessage& message : server.messages()) {
    messages.push_back(messageState(message));
  }
  Json drafts = Json::array();
  for (const FakeDraft& draft : server.drafts()) {
    drafts.push_back({{"id", draft.id}, {"messageId", draft.messageId}, {"raw", draft.raw}});
  }
  return {{"messages", messages},
          {"drafts", drafts},
          {"sentDraftIds", server.sentDraftIds()},
          {"revokedTokens", server.revokedTokens()},
          {"refreshCount", server.refreshCount()}};
}

Json objectBody(const httplib::Request& request) {
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so
  // bad JSON and non-object JSON both throw here.
  Json body = Json::parse(request.body, nullptr, false);
  if (!body.is_object()) throw ControlError("the body must be a JSON object");
  return body;
}

void setAnswer(FakeGoogleServer& server, const Json& body) {
  const std::string answer = body.value("answer", "");
  if (answer != "approve" && answer != "deny" && answer != "ignore") {
    throw ControlError("answer must be approve, deny or ignore");
  }
  server.setAuthorizationAnswer(answer);
}

FakeFault faultOf(const Json& json) {
  // The status must be an integer. The body defaults to empty and the headers to none.
  if (!json.is_object() || !json.value("status", Json()).is_number_integer()) {
    throw ControlError("each fault needs a numeric status");
  }
  FakeFault fault{json["status"].get<int>(), json.value("body", ""), {}};
  const Json headers = json.value("headers", Json::object());
  for (const auto& [name, value] : headers.items()) {
    // A header value that is not a string keeps its JSON text, so {"Retry-After": 5} becomes "5".
    fault.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
  }
  return fault;
}

void addFaults(FakeGoogleServer& server, const Json& body) {
  const Json list = body.value("faults", Json::array());
  // Example: {"faults": [{"status": 503}]} queues one fault with an empty pathPart, count 1 and
  // skip 0.
  if (!list.is_array() || list.empty()) throw ControlError("faults must be a non-empty list");
  std::vector<FakeFault> faults;
  for (const Json& fault : list) faults.push_back(faultOf(fault));
  server.addFaults(body.value("pathPart", ""), std::move(faults), body.value("count", 1),
                   body.value("skip", 0));
}

Json answer(FakeGoogleServer& server, const httplib::Request& request) {
  const std::string route = request.method + " " + request.path;
  if (route == "GET /fake/state") return state(server);
  if (route == "POST /fake/authorization") {
    setAnswer(server, objectBody(request));
    return Json::object();
  }
  if (route == "POST /fake/faults") {
    addFaults(server, objectBody(request));
    return Json::object();
  }
  if (route == "POST /fake/tokens") {
    const Json after = objectBody(request).value("refuseAfter", Json());
    // Only a non-negative integer passes. A negative, fractional or missing value throws.
    if (!after.is_number_unsigned()) throw ControlError("refuseAfter must be a whole number");
    server.refuseTokensAfter(after.get<int>());
    return Json::object();
  }
  if (route == "POST /fake/remove-access") {
    server.removeAccess();
    return Json::object();
  }
  throw ControlError("no control request " + route);
}

}  // namespace

FakeGoogleServer::ControlHandler controlHandler(FakeGoogleServer& server) {
  // The lambda keeps a reference, so the server must outlive the returned handler.
  return [&server](const httplib::Request& request, httplib::Response& response) {
    try {
      response.set_content(answer(server, request).dump(), "application/json");
    } catch (const std::exception& error) {
      // The status is set here, before the error body, and a successful answer keeps the
      // response's default status.
      response.status = 400;
      response.set_content(Json{{"error", error.what()}}.dump(), "application/json");
    }
  };
}

}  // namespace velmora::fakes
