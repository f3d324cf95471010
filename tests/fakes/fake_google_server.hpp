#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace httplib {
class Server;
class Request;
class Response;
}  // namespace httplib

namespace velmora::fakes {

// One message of the fake mailbox. The payload is built from the fields unless `payload` gives
// the whole MIME tree in the service's own shape.
struct FakeGmailMessage {
  std::string id;
  std::string threadId;  // the id when empty
  std::string from;
  std::string to;
  std::string subject;
  std::string snippet;
  std::int64_t internalDate = 0;  // milliseconds since 1970
  std::vector<std::string> labelIds{"INBOX"};
  std::string plainBody;
  std::string htmlBody;
  std::vector<std::string> attachmentNames;
  std::vector<std::pair<std::string, std::string>> extraHeaders;  // Message-ID, Reply-To, ...
  std::optional<Json> payload;
};

// An answer given instead of the real one.
struct FakeFault {
  int status = 503;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct FakeRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;  // in order, one entry per value
  std::string body;
  std::string authorization;

  // The first value of a query parameter, or nothing.
  std::optional<std::string> param(const std::string& name) const;
};

struct FakeDraft {
  std::string id;
  std::string messageId;
  std::string raw;  // the MIME text as sent, decoded
};

// Gmail's REST interface under /gmail/v1/users/me and Google's OAuth endpoints
// (/o/oauth2/v2/auth, /token, /revoke) on 127.0.0.1, in their published wire shapes, over an
// in-memory mailbox. Faults, latency and token lifetimes are set by the test.
class FakeGoogleServer {
 public:
  static constexpr const char* kClientId = "fake-client.apps.example";
  static constexpr const char* kClientSecret = "fake-client-secret";
  static constexpr const char* kRefreshToken = "fake-refresh-token";

  FakeGoogleServer();
  ~FakeGoogleServer();
  FakeGoogleServer(const FakeGoogleServer&) = delete;
  FakeGoogleServer& operator=(const FakeGoogleServer&) = delete;

  std::string baseUrl() const;

  // The mailbox. Messages are listed newest first (by internalDate).
  void setEmailAddress(std::string address);
  void addMessage(FakeGmailMessage message);
  // count messages "m1".."m<count>" from a handful of senders, one a minute back from a fixed
  // day, every third unread; the newest is "m1".
  void fillMailbox(int count);
  // A label of type "user"; returns its id.
  std::string addLabel(const std::string& name);
  std::vector<std::string> labelsOf(const std::string& messageId) const;
  std::optional<FakeGmailMessage> message(const std::string& id) const;
  // Every message, Trash and drafts included, newest first.
  std::vector<FakeGmailMessage> messages() const;
  std::vector<FakeDraft> drafts() const;
  std::vector<std::string> sentDraftIds() const;

  // Faults of Gmail requests and of the revocation endpoint: after `skip` requests whose path
  // contains pathPart, the next `count` such requests get the faults in turn (the last one
  // repeated).
  void addFaults(std::string pathPart, std::vector<FakeFault> faults, int count, int skip = 0);
  static FakeFault rateLimitRefusal();
  // Every Gmail request waits this long before it is answered.
  void setLatency(std::chrono::milliseconds latency);
  std::size_t mostRequestsAtOnce() const { return mostInFlight_.load(); }

  // OAuth. Access tokens live `seconds` (expires_in says so), or at the server only `validity`
  // when given; refreshes are counted.
  void setAccessTokenLifetime(int seconds,
                              std::optional<std::chrono::milliseconds> validity = std::nullopt);
  void expireAccessTokens();
  void revokeRefreshToken();
  // The access tokens given out so far are refused from the Gmail request after the next
  // `requests` on (revoked or expired early, as Google may); new ones work.
  void refuseTokensAfter(int requests);
  // The person removed the program's access at Google: the refresh token and every access token
  // are refused.
  void removeAccess();
  // The next token requests get these answers instead.
  void addTokenFaults(std::vector<FakeFault> faults);
  void setTokenDelay(std::chrono::milliseconds delay);
  int refreshCount() const;
  // What the authorization page does with the next sign-ins: "approve", "deny" (redirects with
  // access_denied) or "ignore" (a page that never redirects, as when the person walks away).
  void setAuthorizationAnswer(std::string answer);
  // A profile without emailAddress.
  void hideProfileAddress();
  std::vector<std::string> revokedTokens() const;

  std::vector<FakeRequest> requests() const;
  std::vector<FakeRequest> requestsTo(const std::string& pathPart) const;
  void clearRequests();

  // Requests under /fake/ go to this handler instead (a test program's control endpoint); they
  // are neither recorded nor delayed.
  using ControlHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
  void setControlHandler(ControlHandler handler);

 private:
  struct Label {
    std::string id;
    std::string name;
    std::string type;
  };
  struct Grant {
    std::string challenge;
    std::string redirectUri;
  };
  struct FaultRule {
    std::string pathPart;
    std::vector<FakeFault> faults;
    int count = 0;
    int skip = 0;
  };
  struct Reply {
    int status = 200;
    Json body;  // null: an empty body
  };

  void handle(const httplib::Request& request, httplib::Response& response);
  static void answerWith(const FakeFault& fault, httplib::Response& response);
  // 200 for a token Google would know, else 400 invalid_token.
  Reply revoke(const httplib::Request& request);
  void record(const httplib::Request& request);
  std::optional<FakeFault> takeFault(const std::string& path);
  Reply gmail(const std::string& method, const std::string& path, const httplib::Request& request);
  Reply messagesList(const httplib::Request& request);
  Reply messageGet(const std::string& id, const httplib::Request& request);
  Reply threadGet(const std::string& id);
  Reply labelsRoute(const std::string& method, const std::string& rest, const Json& body);
  Reply batchModify(const Json& body);
  Reply trashChange(const std::string& id, bool toTrash);
  Reply draftsRoute(const std::string& method, const std::string& rest,
                    const httplib::Request& request, const Json& body);
  Reply token(const httplib::Request& request);
  void authorize(const httplib::Request& request, httplib::Response& response);
  bool authorized(const httplib::Request& request);
  Json messageJson(const FakeGmailMessage& message, const std::string& format,
                   const std::vector<std::string>& headerNames) const;
  std::string issueAccessToken();
  std::size_t indexOf(const std::string& id) const;

  ControlHandler control_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<std::size_t> inFlight_{0};
  std::atomic<std::size_t> mostInFlight_{0};

  mutable std::mutex mutex_;
  std::string emailAddress_ = "owner@example.com";
  bool hideProfileAddress_ = false;
  std::vector<FakeGmailMessage> messages_;  // newest first
  std::vector<Label> labels_;
  int nextLabel_ = 1;
  std::vector<FakeDraft> drafts_;
  std::vector<std::string> sentDrafts_;
  int nextDraft_ = 1;
  std::vector<FaultRule> faults_;
  std::vector<FakeFault> tokenFaults_;
  std::chrono::milliseconds latency_{0};
  std::chrono::milliseconds tokenDelay_{0};
  int tokenLifetimeSeconds_ = 3600;
  std::optional<std::chrono::milliseconds> tokenValidity_;
  std::optional<int> requestsUntilRefusal_;
  std::map<std::string, std::chrono::steady_clock::time_point> accessTokens_;
  int nextToken_ = 1;
  int refreshes_ = 0;
  bool refreshTokenValid_ = true;
  std::string authorizationAnswer_ = "approve";
  std::map<std::string, Grant> grants_;
  std::vector<std::string> revoked_;
  std::vector<FakeRequest> received_;
};

}  // namespace velmora::fakes
