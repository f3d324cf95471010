/*
 * Runs an HTTP server on a loopback port that imitates Google's OAuth endpoints and part of the
 * Gmail REST API, keeping the mailbox, labels, drafts, token state and fault rules in memory
 * behind one mutex. Each request goes through handle. Paths under /fake/ go to the control
 * handler; every other request is recorded and counted. Then /o/oauth2/v2/auth, /token and /revoke
 * go to the OAuth methods, and /gmail/v1/users/me paths go through gmail to per-resource handlers,
 * whose Reply becomes the JSON response. Tests steer the server through the public setters before
 * or during a run, and read back recorded requests, messages, drafts and token counts afterwards.
 * Latency and fault rules apply before the Gmail handlers run, so a test can inject errors without
 * touching the mailbox logic.
 */
#include "tests/fakes/fake_google_server.hpp"

#include <openssl/sha.h>

#include <httplib.h>

#include <algorithm>

#include "base/text.hpp"
#include "base/time.hpp"
#include "mail/message/base64.hpp"

namespace velmora::fakes {
namespace {

// Every Gmail route starts with this prefix; handle strips it before gmail sees the path.
constexpr const char* kUserPath = "/gmail/v1/users/me";
// Reported as the granted scope in token replies and appended to the authorization redirect.
constexpr const char* kScope = "https://www.googleapis.com/auth/gmail.modify";

// Builds Gmail's error envelope; the errors array with its reason is added only when a reason is
// given, so callers that pass none get just code and message.
Json errorBody(int status, const std::string& message, const std::string& reason = "") {
  Json error = {{"code", status}, {"message", message}};
  if (!reason.empty()) {
    error["errors"] =
        Json::array({{{"domain", "global"}, {"reason", reason}, {"message", message}}});
  }
  return {{"error", error}};
}

// Gmail's answer to a request whose access token it does not accept.
Json unauthenticatedBody() {
  const std::string message =
      "Request had invalid authentication credentials. Expected OAuth 2 access token, login "
      "cookie or other valid authentication credential. See "
      "https://developers.google.com/identity/sign-in/web/devconsole-project.";
  return {{"error",
           {{"code", 401},
            {"message", message},
            {"errors", Json::array({{{"message", "Invalid Credentials"},
                                     {"domain", "global"},
                                     {"reason", "authError"},
                                     {"location", "Authorization"},
                                     {"locationType", "header"}}})},
            {"status", "UNAUTHENTICATED"}}}};
}

// Snippets come HTML-escaped, as Gmail sends them.
std::string htmlEscaped(const std::string& text) {
  // Each character maps to at most one entity, so escaping twice would turn "&amp;" into
  // "&amp;amp;"; messageJson escapes the stored snippet once per reply.
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Exact, case-sensitive match, used for label ids such as "UNREAD" and "TRASH".
bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// One condition of a search text: an optional "-", a key ("" for free text) and its values.
struct Term {
  // Set by a leading "-"; messagesList rejects a message whose hit equals this flag, so a negated
  // term excludes its matches.
  bool negated = false;
  // Lower-cased by parseSearch, so "From:" and "from:" select the same condition.
  std::string key;
  // Holds more than one value only for the key:(a OR b) form; some conditions test every value,
  // others only the first.
  std::vector<std::string> values;
};

// Splits Gmail's search syntax as the client writes it: key:value, key:"two words",
// key:(a OR b), bare words and quoted phrases.
std::vector<Term> parseSearch(const std::string& q) {
  // Example: -from:"Ada Park" label:(INBOX OR Work) hello gives three terms: a negated from with
  // value Ada Park, a label with values INBOX and Work, and free text hello.
  std::vector<Term> terms;
  // Read position shared with readValue, which leaves it just past the value it consumed.
  std::size_t at = 0;
  const auto readValue = [&](std::vector<std::string>& values) {
    // A quoted value runs to the next quote; with no closing quote it takes the rest of the text.
    if (at < q.size() && q[at] == '"') {
      const std::size_t end = q.find('"', at + 1);
      values.push_back(
          q.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
      at = end == std::string::npos ? q.size() : end + 1;
    } else if (at < q.size() && q[at] == '(') {
      // Parenthesised alternatives are split on " OR " and trimmed, so (a OR b) yields a and b.
      const std::size_t end = q.find(')', at);
      for (const std::string& piece : text::split(
               q.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1),
               " OR ")) {
        values.emplace_back(text::trim(piece));
      }
      at = end == std::string::npos ? q.size() : end + 1;
    } else {
      // A bare value ends at the next space, which the outer loop then skips.
      const std::size_t end = q.find(' ', at);
      values.push_back(q.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? q.size() : end;
    }
  };
  while (at < q.size()) {
    if (q[at] == ' ') {
      ++at;
      continue;
    }
    Term term;
    if (q[at] == '-') {
      term.negated = true;
      ++at;
    }
    // A colon separates a key only when it comes before the next space; in "hello to:x" the first
    // word has none, so it stays free text.
    const std::size_t colon = q.find(':', at);
    const std::size_t space = q.find(' ', at);
    // A term opening with a quote is a phrase even if it holds a colon.
    if (q[at] != '"' && colon != std::string::npos && colon < space) {
      term.key = text::toLower(q.substr(at, colon - at));
      at = colon + 1;
    }
    readValue(term.values);
    terms.push_back(std::move(term));
  }
  return terms;
}

// Case-insensitive substring search: true if the haystack holds any needle, false for an empty
// needle list.
bool anyContains(const std::string& haystack, const std::vector<std::string>& needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](const std::string& n) { return text::containsIgnoreCase(haystack, n); });
}

// An empty names list keeps every header; otherwise a header is kept only if its name matches one
// in names ignoring case. Output order is From, To, Subject, then the extras.
Json headersJson(const FakeGmailMessage& message, const std::vector<std::string>& names) {
  Json headers = Json::array();
  const auto add = [&](const std::string& name, const std::string& value) {
    if (!names.empty() && std::none_of(names.begin(), names.end(), [&](const std::string& n) {
          return text::equalsIgnoreCase(n, name);
        })) {
      return;
    }
    headers.push_back({{"name", name}, {"value", value}});
  };
  // Empty fields produce no header at all, so a metadata request can return fewer headers than it
  // asked for.
  if (!message.from.empty()) add("From", message.from);
  if (!message.to.empty()) add("To", message.to);
  if (!message.subject.empty()) add("Subject", message.subject);
  for (const auto& [name, value] : message.extraHeaders) add(name, value);
  return headers;
}

// The body size is the byte count before encoding, and the data is URL-safe base64.
Json textPart(const std::string& mimeType, const std::string& body) {
  return {{"partId", ""},
          {"mimeType", mimeType},
          {"filename", ""},
          {"headers",
           Json::array({{{"name", "Content-Type"}, {"value", mimeType + "; charset=UTF-8"}}})},
          {"body", {{"size", body.size()}, {"data", base64::encodeUrl(body)}}}};
}

// Builds a MIME tree from the plain fields: one body part stands alone, two are wrapped in
// multipart/alternative, and attachments wrap that again in multipart/mixed.
Json builtPayload(const FakeGmailMessage& message) {
  Json parts = Json::array();
  if (!message.plainBody.empty()) parts.push_back(textPart("text/plain", message.plainBody));
  if (!message.htmlBody.empty()) parts.push_back(textPart("text/html", message.htmlBody));
  // With neither body set, parts stays empty and the result is a multipart/alternative with no
  // parts.
  Json body = parts.size() == 1 ? parts[0]
                                : Json{{"mimeType", "multipart/alternative"},
                                       {"filename", ""},
                                       {"body", {{"size", 0}}},
                                       {"parts", parts}};
  if (message.attachmentNames.empty()) return body;
  Json mixed = {{"mimeType", "multipart/mixed"}, {"filename", ""}, {"body", {{"size", 0}}}};
  mixed["parts"] = Json::array({body});
  // Attachment parts carry no data, only a fixed size and an attachmentId formed from the file
  // name.
  for (const std::string& name : message.attachmentNames) {
    mixed["parts"].push_back({{"mimeType", "application/octet-stream"},
                              {"filename", name},
                              {"body", {{"size", 1024}, {"attachmentId", "att-" + name}}}});
  }
  return mixed;
}

// Hashes the text with SHA-256 and encodes the digest as URL-safe base64, the S256 transform used
// to compare a PKCE code_verifier with the stored code_challenge.
std::string sha256Url(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return base64::encodeUrl(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// The header of a raw MIME text, or "" (unfolded lines are enough for the drafts the client makes).
std::string rawHeader(const std::string& raw, const std::string& name) {
  // Only the text before the first blank line is searched; with no blank line the whole text
  // counts as header.
  const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
  for (const std::string& line : text::split(head, "\r\n")) {
    const std::size_t colon = line.find(':');
    // Names match ignoring case and the value is trimmed, so "subject:  Hi" gives "Hi"; the first
    // matching line wins.
    if (colon != std::string::npos && text::equalsIgnoreCase(line.substr(0, colon), name)) {
      return std::string(text::trim(line.substr(colon + 1)));
    }
  }
  return "";
}

}  // namespace

// Returns the first value for the name in recorded order, or nullopt when absent; a parameter
// written without "=" yields an empty string.
std::optional<std::string> FakeRequest::param(const std::string& name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

FakeGoogleServer::FakeGoogleServer() : server_(std::make_unique<httplib::Server>()) {
  for (const char* id :
       {"INBOX", "UNREAD", "TRASH", "SPAM", "STARRED", "IMPORTANT", "SENT", "DRAFT"}) {
    // System labels use their id as their name, so creating a user label named "inbox" later
    // conflicts.
    labels_.push_back({id, id, "system"});
  }
  // More simultaneous requests than the client ever makes, so the client's limit is what shows.
  server_->new_task_queue = [] { return new httplib::ThreadPool(24); };
  // One handler serves all three methods; handle does its own routing by path and method.
  const auto handler = [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Delete(".*", handler);
  // Binds to a port chosen by the system before listening, so baseUrl is known before any request
  // arrives.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake Google server could not bind its port");
  // The listen thread runs until the destructor stops the server; the constructor waits until the
  // server reports running, so a test can send requests at once.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeGoogleServer::~FakeGoogleServer() {
  // Stopping first makes listen_after_bind return, so the join below can finish.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeGoogleServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeGoogleServer::setEmailAddress(std::string address) {
  std::lock_guard lock(mutex_);
  // Used by the profile reply and by the from:me search.
  emailAddress_ = std::move(address);
}

void FakeGoogleServer::addMessage(FakeGmailMessage message) {
  std::lock_guard lock(mutex_);
  // A message with no thread forms its own conversation.
  if (message.threadId.empty()) message.threadId = message.id;
  // Inserts before the first strictly older message, keeping messages_ newest first; a message
  // with an equal internalDate goes after those already present. For existing dates 300 and 200
  // and a new 200, the new one lands third.
  const auto position = std::find_if(messages_.begin(), messages_.end(), [&](const auto& m) {
    return m.internalDate < message.internalDate;
  });
  messages_.insert(position, std::move(message));
}

void FakeGoogleServer::fillMailbox(int count) {
  // The sender cycles by i % 5, so message 1 takes the second entry and message 5 the first.
  static const char* const senders[] = {"Ada Park <ada@example.com>", "billing@shop.example",
                                        "\"Chen, Li\" <li.chen@example.org>",
                                        "John Smith <john.smith@example.com>", "news@list.example"};
  const std::int64_t newest = 1797292800000;  // 2026-12-15T00:00:00Z
  std::lock_guard lock(mutex_);
  messages_.reserve(messages_.size() + static_cast<std::size_t>(count));
  // Messages come in pairs per thread: m1 and m2 share t1, m3 and m4 share t2. Each is one minute
  // older than the one before it, and every third is also UNREAD.
  for (int i = 1; i <= count; ++i) {
    FakeGmailMessage m;
    m.id = "m" + std::to_string(i);
    m.threadId = "t" + std::to_string((i + 1) / 2);
    m.from = senders[i % 5];
    m.to = "owner@example.com";
    m.subject = "Message " + std::to_string(i);
    m.snippet = "Body of message " + std::to_string(i);
    m.plainBody = m.snippet + ".";
    m.internalDate = newest - std::int64_t{60000} * i;
    m.labelIds = i % 3 == 0 ? std::vector<std::string>{"INBOX", "UNREAD"}
                            : std::vector<std::string>{"INBOX"};
    messages_.push_back(std::move(m));
  }
  // The stable sort merges the new messages with any already present, newest first, keeping the
  // existing order among equal dates.
  std::stable_sort(messages_.begin(), messages_.end(),
                   [](const auto& a, const auto& b) { return a.internalDate > b.internalDate; });
}

std::string FakeGoogleServer::addLabel(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Shares the counter with the label-creation endpoint, so ids from both paths never repeat;
  // unlike that endpoint, this makes no duplicate-name check.
  const std::string id = "Label_" + std::to_string(nextLabel_++);
  labels_.push_back({id, name, "user"});
  return id;
}

std::vector<std::string> FakeGoogleServer::labelsOf(const std::string& messageId) const {
  std::lock_guard lock(mutex_);
  // An unknown id gives an empty list rather than an error.
  const std::size_t i = indexOf(messageId);
  return i < messages_.size() ? messages_[i].labelIds : std::vector<std::string>{};
}

std::optional<FakeGmailMessage> FakeGoogleServer::message(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const std::size_t i = indexOf(id);
  if (i >= messages_.size()) return std::nullopt;
  return messages_[i];
}

std::vector<FakeGmailMessage> FakeGoogleServer::messages() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so a test can inspect it while requests continue.
  return messages_;
}

std::vector<FakeDraft> FakeGoogleServer::drafts() const {
  std::lock_guard lock(mutex_);
  return drafts_;
}

std::vector<std::string> FakeGoogleServer::sentDraftIds() const {
  std::lock_guard lock(mutex_);
  return sentDrafts_;
}

void FakeGoogleServer::addFaults(std::string pathPart, std::vector<FakeFault> faults, int count,
                                 int skip) {
  std::lock_guard lock(mutex_);
  // count is the number of matching requests that get a fault, once skip matching requests have
  // passed untouched; see takeFault.
  faults_.push_back({std::move(pathPart), std::move(faults), count, skip});
}

FakeFault FakeGoogleServer::rateLimitRefusal() {
  // A 403 carrying the userRateLimitExceeded reason, in the shape Gmail uses for per-user
  // throttling.
  return {403, errorBody(403, "User-rate limit exceeded", "userRateLimitExceeded").dump(), {}};
}

void FakeGoogleServer::setLatency(std::chrono::milliseconds latency) {
  std::lock_guard lock(mutex_);
  // Applied to every Gmail API request in handle, after the token check.
  latency_ = latency;
}

void FakeGoogleServer::setAccessTokenLifetime(int seconds,
                                              std::optional<std::chrono::milliseconds> validity) {
  std::lock_guard lock(mutex_);
  // validity, when set, replaces the lifetime as the real expiry, while expires_in still reports
  // the seconds, so the real lifetime can differ from what the client is told.
  tokenLifetimeSeconds_ = seconds;
  tokenValidity_ = validity;
}

void FakeGoogleServer::expireAccessTokens() {
  std::lock_guard lock(mutex_);
  // Clears every issued access token, so the next Gmail request gets 401 while the refresh token
  // still works.
  accessTokens_.clear();
}

void FakeGoogleServer::revokeRefreshToken() {
  std::lock_guard lock(mutex_);
  // Only refresh grants fail from here on; access tokens already issued keep working until they
  // expire.
  refreshTokenValid_ = false;
}

void FakeGoogleServer::refuseTokensAfter(int requests) {
  std::lock_guard lock(mutex_);
  // authorized runs the countdown; only Gmail requests carrying a Bearer header consume it.
  requestsUntilRefusal_ = requests;
}

void FakeGoogleServer::removeAccess() {
  std::lock_guard lock(mutex_);
  refreshTokenValid_ = false;
  // Ends both the refresh token and all access tokens at once.
  accessTokens_.clear();
}

void FakeGoogleServer::addTokenFaults(std::vector<FakeFault> faults) {
  std::lock_guard lock(mutex_);
  // Token faults queue in order, and each /token request consumes one ahead of any credential
  // check.
  tokenFaults_.insert(tokenFaults_.end(), faults.begin(), faults.end());
}

void FakeGoogleServer::setTokenDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  // Delays each /token reply; the sleep happens outside the lock, so Gmail requests proceed
  // meanwhile.
  tokenDelay_ = delay;
}

int FakeGoogleServer::refreshCount() const {
  std::lock_guard lock(mutex_);
  // Counts successful refresh_token grants only; authorization-code exchanges are not counted.
  return refreshes_;
}

void FakeGoogleServer::setAuthorizationAnswer(std::string answer) {
  std::lock_guard lock(mutex_);
  // authorize acts on "deny" and "ignore"; any other value is treated as approval.
  authorizationAnswer_ = std::move(answer);
}

void FakeGoogleServer::hideProfileAddress() {
  std::lock_guard lock(mutex_);
  // Drops emailAddress from the profile reply.
  hideProfileAddress_ = true;
}

std::vector<std::string> FakeGoogleServer::revokedTokens() const {
  std::lock_guard lock(mutex_);
  // Holds every token sent to /revoke, including unknown ones that got 400.
  return revoked_;
}

std::vector<FakeRequest> FakeGoogleServer::requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// Substring match over a copy of the recorded requests, so "/messages" also matches
// "/messages/m1".
std::vector<FakeRequest> FakeGoogleServer::requestsTo(const std::string& pathPart) const {
  std::vector<FakeRequest> matching;
  for (FakeRequest& request : requests()) {
    if (request.path.find(pathPart) != std::string::npos) matching.push_back(std::move(request));
  }
  return matching;
}

// Control requests under /fake/ are never recorded, so this clears only client traffic.
void FakeGoogleServer::clearRequests() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

void FakeGoogleServer::setControlHandler(ControlHandler handler) {
  control_ = std::move(handler);
}

// Linear search that returns messages_.size() when the id is absent; every caller compares against
// that value. Each caller holds mutex_.
std::size_t FakeGoogleServer::indexOf(const std::string& id) const {
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    if (messages_[i].id == id) return i;
  }
  return messages_.size();
}

// Captures method, path, body and Authorization header before any routing, so rejected and faulted
// requests also show up in requests().
void FakeGoogleServer::record(const httplib::Request& request) {
  FakeRequest seen{
      request.method, request.path, {}, request.body, request.get_header_value("Authorization")};
  // httplib keeps parameters in a multimap; the target keeps the order the client wrote.
  const std::size_t mark = request.target.find('?');
  if (mark != std::string::npos) {
    // Each pair is split at its first "=" and both sides URL-decoded; a pair without "=" keeps its
    // whole text as key with an empty value.
    for (const std::string& pair : text::split(request.target.substr(mark + 1), "&")) {
      const std::size_t equals = pair.find('=');
      seen.query.emplace_back(httplib::detail::decode_url(pair.substr(0, equals), true),
                              equals == std::string::npos
                                  ? ""
                                  : httplib::detail::decode_url(pair.substr(equals + 1), true));
    }
  }
  // Only the append is locked; the parsing above reads the request alone.
  std::lock_guard lock(mutex_);
  received_.push_back(std::move(seen));
}

// Scans rules in insertion order and uses the first one whose pathPart occurs in the path and that
// has count left. A matching rule with skip left only decrements skip, and the scan goes on, so a
// later rule for the same path can still fire on that request.
std::optional<FakeFault> FakeGoogleServer::takeFault(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (FaultRule& rule : faults_) {
    if (rule.count <= 0 || path.find(rule.pathPart) == std::string::npos) continue;
    if (rule.skip > 0) {
      --rule.skip;
      continue;
    }
    // Faults are served in order and the last one repeats until count runs out: with faults A and
    // B and count 3, requests get A, B, B.
    FakeFault fault = rule.faults.front();
    if (rule.faults.size() > 1) rule.faults.erase(rule.faults.begin());
    --rule.count;
    return fault;
  }
  return std::nullopt;
}

void FakeGoogleServer::handle(const httplib::Request& request, httplib::Response& response) {
  // Control requests skip recording, counting, faults and authentication.
  if (control_ && request.path.rfind("/fake/", 0) == 0) return control_(request, response);
  record(request);
  // mostInFlight_ keeps the highest concurrency seen; the compare-exchange loop retries until it
  // either stores now or finds a value at least as large already there.
  const std::size_t now = ++inFlight_;
  for (std::size_t most = mostInFlight_.load();
       now > most && !mostInFlight_.compare_exchange_weak(most, now);) {
  }
  // Decrements the in-flight count on every return path below, including the early fault replies.
  struct Leave {
    std::atomic<std::size_t>& count;
    ~Leave() { --count; }
  } leave{inFlight_};

  const std::string& path = request.path;
  // The authorization page writes its own response and returns without a Reply.
  if (path == "/o/oauth2/v2/auth" && request.method == "GET") return authorize(request, response);
  Reply reply;
  // Token requests take their faults from the token fault queue, not from takeFault.
  if (path == "/token" && request.method == "POST") {
    reply = token(request);
  } else if (path == "/revoke" && request.method == "POST") {
    // Revoke faults use the same rules as Gmail paths, matched against /revoke.
    if (const auto fault = takeFault(path)) return answerWith(*fault, response);
    reply = revoke(request);
  } else if (path.rfind(kUserPath, 0) == 0) {
    // The token is checked on arrival, as the service does, before the answer takes its time.
    const bool signedIn = authorized(request);
    // Latency is copied under the lock and slept without it, so concurrent requests overlap their
    // waits.
    std::chrono::milliseconds latency;
    {
      std::lock_guard lock(mutex_);
      latency = latency_;
    }
    if (latency.count() > 0) std::this_thread::sleep_for(latency);
    // A fault takes precedence over the 401, so a faulted request answers with its fault even
    // without a valid token.
    if (const auto fault = takeFault(path)) return answerWith(*fault, response);
    if (!signedIn) {
      response.set_header("WWW-Authenticate",
                          "Bearer realm=\"https://accounts.google.com/\", error=\"invalid_token\"");
      reply = {401, unauthenticatedBody()};
    } else {
      // gmail receives the path with the user prefix removed, for example "/messages/m1".
      reply = gmail(request.method, path.substr(std::string(kUserPath).size()), request);
    }
  } else {
    reply = {404, errorBody(404, "Not Found")};
  }
  response.status = reply.status;
  // A null body, used by the 204 replies, sends no content.
  if (!reply.body.is_null())
    response.set_content(reply.body.dump(), "application/json; charset=UTF-8");
}

// Copies a fault verbatim; the body is sent as given under a JSON content type.
void FakeGoogleServer::answerWith(const FakeFault& fault, httplib::Response& response) {
  response.status = fault.status;
  for (const auto& [name, value] : fault.headers) response.set_header(name, value);
  response.set_content(fault.body, "application/json; charset=UTF-8");
}

// The token comes from the form-encoded body; a missing field is treated as an empty token.
FakeGoogleServer::Reply FakeGoogleServer::revoke(const httplib::Request& request) {
  httplib::Params form;
  httplib::detail::parse_query_text(request.body, form);
  const std::string token = form.count("token") ? form.find("token")->second : "";
  std::lock_guard lock(mutex_);
  // Every attempt is logged before the check, so revokedTokens() also lists refused ones.
  revoked_.push_back(token);
  // The refresh token counts only while the grant is live; an access token counts while it is in
  // the map, whether or not it has expired.
  const bool known = (token == kRefreshToken && refreshTokenValid_) || accessTokens_.count(token);
  if (!known) {
    return {400, {{"error", "invalid_token"}, {"error_description", "Token expired or revoked"}}};
  }
  // Revoking either kind ends the whole grant, as Google does.
  refreshTokenValid_ = false;
  accessTokens_.clear();
  return {200, Json::object()};
}

// Returns true only for a Bearer token that was issued, has not been cleared and has not passed
// its expiry.
bool FakeGoogleServer::authorized(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  if (header.rfind("Bearer ", 0) != 0) return false;
  std::lock_guard lock(mutex_);
  // Tokens given out so far stop working once the countdown set by refuseTokensAfter ends.
  if (requestsUntilRefusal_ && (*requestsUntilRefusal_)-- == 0) {
    requestsUntilRefusal_.reset();
    accessTokens_.clear();
  }
  // header.substr(7) skips exactly the "Bearer " prefix checked above.
  const auto token = accessTokens_.find(header.substr(7));
  return token != accessTokens_.end() && std::chrono::steady_clock::now() < token->second;
}

// Callers hold mutex_. nextToken_ also numbers authorization codes, so a code and a token never
// share a number.
std::string FakeGoogleServer::issueAccessToken() {
  const std::string token = "fake-access-" + std::to_string(nextToken_++);
  // Expiry uses the steady clock, so wall-clock changes do not affect it.
  accessTokens_[token] =
      std::chrono::steady_clock::now() + tokenValidity_.value_or(std::chrono::milliseconds(
                                             std::chrono::seconds(tokenLifetimeSeconds_)));
  return token;
}

FakeGoogleServer::Reply FakeGoogleServer::token(const httplib::Request& request) {
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mutex_);
    delay = tokenDelay_;
  }
  // The delay is read under the lock and slept without it; the lock is then taken again for the
  // rest.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  std::lock_guard lock(mutex_);
  // An empty fault body yields a null Json, so handle sends the status with no content.
  if (!tokenFaults_.empty()) {
    FakeFault fault = tokenFaults_.front();
    tokenFaults_.erase(tokenFaults_.begin());
    return {fault.status, fault.body.empty() ? Json() : Json::parse(fault.body, nullptr, false)};
  }
  httplib::Params form;
  httplib::detail::parse_query_text(request.body, form);
  const auto param = [&](const char* name) {
    const auto found = form.find(name);
    return found == form.end() ? std::string() : found->second;
  };
  // Client credentials are checked before the grant type, so a wrong secret gives invalid_client
  // for both grants.
  if (param("client_id") != kClientId || param("client_secret") != kClientSecret) {
    return {
        401,
        {{"error", "invalid_client"}, {"error_description", "The OAuth client was not found."}}};
  }
  const Json invalidGrant = {{"error", "invalid_grant"}, {"error_description", "Bad Request"}};
  if (param("grant_type") == "refresh_token") {
    // A refresh fails once the grant is revoked, even with the right token text.
    if (param("refresh_token") != kRefreshToken || !refreshTokenValid_) {
      return {400,
              {{"error", "invalid_grant"},
               {"error_description", "Token has been expired or revoked."}}};
    }
    ++refreshes_;
    return {200,
            {{"access_token", issueAccessToken()},
             {"expires_in", tokenLifetimeSeconds_},
             {"scope", kScope},
             {"token_type", "Bearer"}}};
  }
  if (param("grant_type") != "authorization_code")
    return {400, {{"error", "unsupported_grant_type"}}};
  // The code must exist, redirect_uri must equal the one given to authorize, and the hash of
  // code_verifier must equal the stored challenge.
  const auto grant = grants_.find(param("code"));
  if (grant == grants_.end() || grant->second.redirectUri != param("redirect_uri") ||
      grant->second.challenge != sha256Url(param("code_verifier"))) {
    return {400, invalidGrant};
  }
  // The code is erased only on success, so a failed exchange leaves it usable while a successful
  // one makes it single-use.
  grants_.erase(grant);
  // A fresh authorization revives the refresh token after revokeRefreshToken, removeAccess or a
  // revoke.
  refreshTokenValid_ = true;
  return {200,
          {{"access_token", issueAccessToken()},
           {"expires_in", tokenLifetimeSeconds_},
           {"refresh_token", kRefreshToken},
           {"scope", kScope},
           {"token_type", "Bearer"}}};
}

// Validates the query and, depending on authorizationAnswer_, shows a page, redirects with an
// error, or redirects with a one-time code bound to the PKCE challenge and the redirect_uri.
void FakeGoogleServer::authorize(const httplib::Request& request, httplib::Response& response) {
  const auto param = [&](const char* name) { return request.get_param_value(name); };
  // Only the S256 method is accepted, and a redirect_uri is required.
  if (param("client_id") != kClientId || param("response_type") != "code" ||
      param("code_challenge_method") != "S256" || param("redirect_uri").empty()) {
    response.status = 400;
    response.set_content("Error 400: invalid_request", "text/plain");
    return;
  }
  // state is echoed back encoded, and appended even when the client sent none.
  std::string location =
      param("redirect_uri") + "?state=" + httplib::detail::encode_query_param(param("state"));
  std::lock_guard lock(mutex_);
  if (authorizationAnswer_ == "ignore") {
    // With "ignore" the reply is a plain 200 page with no redirect, as if the user never chose.
    response.set_content("<!doctype html><title>Sign in</title><p>Choose an account", "text/html");
    return;
  }
  if (authorizationAnswer_ == "deny") {
    location += "&error=access_denied";
  } else {
    const std::string code = "fake-code-" + std::to_string(nextToken_++);
    // token checks the code against this entry when the client exchanges it.
    grants_[code] = {param("code_challenge"), param("redirect_uri")};
    location += "&code=" + code + "&scope=" + httplib::detail::encode_query_param(kScope);
  }
  response.status = 302;
  response.set_header("Location", location);
}

FakeGoogleServer::Reply FakeGoogleServer::gmail(const std::string& method, const std::string& path,
                                                const httplib::Request& request) {
  // An empty body parses as an empty object; the parse is told not to throw on malformed text.
  const Json body = Json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  if (method == "GET" && path == "/profile") {
    std::lock_guard lock(mutex_);
    // threadsTotal reports the message count, and historyId is fixed.
    Json profile = {{"messagesTotal", messages_.size()},
                    {"threadsTotal", messages_.size()},
                    {"historyId", "1"}};
    if (!hideProfileAddress_) profile["emailAddress"] = emailAddress_;
    return {200, profile};
  }
  if (method == "GET" && path == "/messages") return messagesList(request);
  if (method == "POST" && path == "/messages/batchModify") return batchModify(body);
  // rest is what follows "/messages/": "m1" for a get, "m1/trash" for a move into trash.
  if (path.rfind("/messages/", 0) == 0) {
    const std::string rest = path.substr(10);
    const std::size_t slash = rest.find('/');
    const std::string id = rest.substr(0, slash);
    if (method == "GET" && slash == std::string::npos) return messageGet(id, request);
    if (method == "POST" && rest.substr(slash + 1) == "trash") return trashChange(id, true);
    if (method == "POST" && rest.substr(slash + 1) == "untrash") return trashChange(id, false);
  }
  // The thread id is everything after "/threads/".
  if (method == "GET" && path.rfind("/threads/", 0) == 0) return threadGet(path.substr(9));
  // labelsRoute and draftsRoute receive what follows their prefix: "" for the collection, or "/"
  // followed by an id or action.
  if (path.rfind("/labels", 0) == 0) return labelsRoute(method, path.substr(7), body);
  if (path.rfind("/drafts", 0) == 0) return draftsRoute(method, path.substr(7), request, body);
  return {404, errorBody(404, "Requested entity was not found.")};
}

// Filters messages_ in stored order, newest first, by the parsed search, and pages through the
// matches using a numeric offset as the page token.
FakeGoogleServer::Reply FakeGoogleServer::messagesList(const httplib::Request& request) {
  const std::vector<Term> terms = parseSearch(request.get_param_value("q"));
  const std::size_t maxResults =
      request.has_param("maxResults") ? std::stoul(request.get_param_value("maxResults")) : 100;
  const std::size_t offset =
      request.has_param("pageToken") ? std::stoul(request.get_param_value("pageToken")) : 0;
  std::lock_guard lock(mutex_);
  // A label term matches by id or by display name with spaces turned into dashes, ignoring case,
  // so a label "Work Items" matches label:work-items.
  const auto labelMatches = [&](const FakeGmailMessage& m, const std::string& value) {
    return std::any_of(m.labelIds.begin(), m.labelIds.end(), [&](const std::string& id) {
      const auto label =
          std::find_if(labels_.begin(), labels_.end(), [&](const Label& l) { return l.id == id; });
      std::string name = label == labels_.end() ? id : label->name;
      std::replace(name.begin(), name.end(), ' ', '-');
      return text::equalsIgnoreCase(name, value) || text::equalsIgnoreCase(id, value);
    });
  };
  const auto matches = [&](const FakeGmailMessage& m) {
    bool namesHiddenLabel = false;
    for (const Term& term : terms) {
      const std::string& value = term.values.front();
      bool hit = false;
      if (term.key == "from") {
        // from:me compares against the configured address; other values are substring matches.
        hit = term.values.front() == "me" ? text::containsIgnoreCase(m.from, emailAddress_)
                                          : anyContains(m.from, term.values);
      } else if (term.key == "to") {
        hit = anyContains(m.to, term.values);
      } else if (term.key == "subject") {
        hit = anyContains(m.subject, term.values);
      } else if (term.key == "label") {
        hit = labelMatches(m, value);
        // Naming trash or spam in any label term, even a negated one, lifts the default exclusion
        // of those messages below.
        namesHiddenLabel = namesHiddenLabel || text::equalsIgnoreCase(value, "trash") ||
                           text::equalsIgnoreCase(value, "spam");
      } else if (term.key == "is") {
        // is:unread matches messages with UNREAD; any other is: value matches those without it.
        hit = contains(m.labelIds, "UNREAD") == (value == "unread");
      } else if (term.key == "has") {
        // The value after has: is ignored; any attachment counts.
        hit = !m.attachmentNames.empty();
      } else if (term.key == "after" || term.key == "before") {
        // Values are Unix seconds, compared with internalDate in milliseconds: after is inclusive,
        // before exclusive.
        const std::int64_t seconds = std::stoll(value);
        hit = term.key == "after" ? m.internalDate / 1000 >= seconds
                                  : m.internalDate / 1000 < seconds;
      } else {
        // Free text searches subject, snippet, plain body and sender together.
        hit = anyContains(m.subject + "\n" + m.snippet + "\n" + m.plainBody + "\n" + m.from,
                          term.values);
      }
      // A plain term needs a hit and a negated one needs a miss; either failure rejects the
      // message.
      if (hit == term.negated) return false;
    }
    return namesHiddenLabel || (!contains(m.labelIds, "TRASH") && !contains(m.labelIds, "SPAM"));
  };
  Json ids = Json::array();
  std::size_t seen = 0;
  bool more = false;
  for (const FakeGmailMessage& m : messages_) {
    if (!matches(m)) continue;
    if (seen++ < offset) continue;
    // A further match after the page is full marks that more exist. With five matches, maxResults
    // 2 and no token, ids holds the first two and nextPageToken is "2".
    if (ids.size() == maxResults) {
      more = true;
      break;
    }
    ids.push_back({{"id", m.id}, {"threadId", m.threadId}});
  }
  // resultSizeEstimate counts only this page, not all matches.
  Json reply = {{"resultSizeEstimate", ids.size()}};
  if (!ids.empty()) reply["messages"] = ids;
  if (more) reply["nextPageToken"] = std::to_string(offset + ids.size());
  return {200, reply};
}

// minimal gives the summary fields, metadata adds a payload with only the requested headers, and
// any other format returns the full payload.
Json FakeGoogleServer::messageJson(const FakeGmailMessage& m, const std::string& format,
                                   const std::vector<std::string>& headerNames) const {
  Json json = {{"id", m.id},
               {"threadId", m.threadId},
               {"labelIds", m.labelIds},
               {"snippet", htmlEscaped(m.snippet)},
               {"historyId", "1"},
               {"internalDate", std::to_string(m.internalDate)},
               {"sizeEstimate", 1000}};
  if (format == "minimal") return json;
  if (format == "metadata") {
    json["payload"] = {{"mimeType", "multipart/alternative"},
                       {"headers", headersJson(m, headerNames)}};
    return json;
  }
  // A stored payload is used as given, except that its headers are replaced with all of the
  // message's headers.
  json["payload"] = m.payload ? *m.payload : builtPayload(m);
  json["payload"]["headers"] = headersJson(m, {});
  return json;
}

FakeGoogleServer::Reply FakeGoogleServer::messageGet(const std::string& id,
                                                     const httplib::Request& request) {
  std::vector<std::string> headerNames;
  // metadataHeaders may repeat, so every value is collected from the multimap.
  const auto range = request.params.equal_range("metadataHeaders");
  for (auto it = range.first; it != range.second; ++it) headerNames.push_back(it->second);
  const std::string format =
      request.has_param("format") ? request.get_param_value("format") : "full";
  std::lock_guard lock(mutex_);
  const std::size_t i = indexOf(id);
  if (i >= messages_.size())
    return {404, errorBody(404, "Requested entity was not found.", "notFound")};
  return {200, messageJson(messages_[i], format, headerNames)};
}

FakeGoogleServer::Reply FakeGoogleServer::threadGet(const std::string& id) {
  std::lock_guard lock(mutex_);
  Json messages = Json::array();
  // A conversation lists its messages oldest first.
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (it->threadId == id) messages.push_back(messageJson(*it, "minimal", {}));
  }
  // A thread id with no messages gives 404.
  if (messages.empty()) return {404, errorBody(404, "Requested entity was not found.", "notFound")};
  return {200, {{"id", id}, {"historyId", "1"}, {"messages", messages}}};
}

FakeGoogleServer::Reply FakeGoogleServer::labelsRoute(const std::string& method,
                                                      const std::string& rest, const Json& body) {
  std::lock_guard lock(mutex_);
  if (rest.empty() && method == "GET") {
    Json list = Json::array();
    for (const Label& label : labels_)
      list.push_back({{"id", label.id}, {"name", label.name}, {"type", label.type}});
    return {200, {{"labels", list}}};
  }
  if (rest.empty() && method == "POST") {
    const std::string name = body.value("name", "");
    // Names are compared ignoring case against every label, including system labels whose names
    // are their ids.
    if (std::any_of(labels_.begin(), labels_.end(),
                    [&](const Label& l) { return text::equalsIgnoreCase(l.name, name); })) {
      return {409, errorBody(409, "Label name exists or conflicts", "duplicate")};
    }
    // Shares nextLabel_ with addLabel.
    const std::string id = "Label_" + std::to_string(nextLabel_++);
    labels_.push_back({id, name, "user"});
    return {200,
            {{"id", id},
             {"name", name},
             {"type", "user"},
             {"labelListVisibility", body.value("labelListVisibility", "")},
             {"messageListVisibility", body.value("messageListVisibility", "")}}};
  }
  // Any other path is "/id"; the leading slash is dropped.
  const std::string id = rest.substr(1);
  const auto label =
      std::find_if(labels_.begin(), labels_.end(), [&](const Label& l) { return l.id == id; });
  if (label == labels_.end())
    return {404, errorBody(404, "Requested entity was not found.", "notFound")};
  if (method == "DELETE") {
    // The id is removed from every message before the label itself goes.
    for (FakeGmailMessage& m : messages_) std::erase(m.labelIds, id);
    labels_.erase(label);
    return {204, Json()};
  }
  // Any method other than DELETE on an existing id returns the label with the number of messages
  // carrying it.
  const auto total =
      std::count_if(messages_.begin(), messages_.end(),
                    [&](const FakeGmailMessage& m) { return contains(m.labelIds, id); });
  return {
      200,
      {{"id", label->id}, {"name", label->name}, {"type", label->type}, {"messagesTotal", total}}};
}

FakeGoogleServer::Reply FakeGoogleServer::batchModify(const Json& body) {
  std::lock_guard lock(mutex_);
  const auto known = [&](const std::string& id) {
    return std::any_of(labels_.begin(), labels_.end(), [&](const Label& l) { return l.id == id; });
  };
  // Missing fields default to empty arrays.
  const Json add = body.value("addLabelIds", Json::array());
  const Json remove = body.value("removeLabelIds", Json::array());
  // Every added id must exist before any message changes, so a bad id leaves the mailbox
  // untouched; removed ids are not checked.
  for (const Json& id : add) {
    if (!known(id.get<std::string>()))
      return {400, errorBody(400, "Invalid label: " + id.get<std::string>(), "invalidArgument")};
  }
  const Json ids = body.value("ids", Json::array());
  // More than 1000 ids refuses the whole request before any message changes.
  if (ids.size() > 1000) return {400, errorBody(400, "Too many ids", "invalidArgument")};
  for (const Json& id : ids) {
    const std::size_t i = indexOf(id.get<std::string>());
    if (i >= messages_.size()) continue;  // the service ignores ids it does not know
    auto& labels = messages_[i].labelIds;
    // Removal runs before addition, so an id in both lists ends up present once.
    for (const Json& label : remove) std::erase(labels, label.get<std::string>());
    for (const Json& label : add) {
      if (!contains(labels, label.get<std::string>())) labels.push_back(label.get<std::string>());
    }
  }
  return {204, Json()};
}

FakeGoogleServer::Reply FakeGoogleServer::trashChange(const std::string& id, bool toTrash) {
  std::lock_guard lock(mutex_);
  const std::size_t i = indexOf(id);
  if (i >= messages_.size())
    return {404, errorBody(404, "Requested entity was not found.", "notFound")};
  auto& labels = messages_[i].labelIds;
  // TRASH is removed first, so trashing twice leaves one TRASH label; untrashing does not restore
  // INBOX.
  std::erase(labels, "TRASH");
  if (toTrash) {
    std::erase(labels, "INBOX");
    labels.push_back("TRASH");
  }
  return {200, messageJson(messages_[i], "minimal", {})};
}

FakeGoogleServer::Reply FakeGoogleServer::draftsRoute(const std::string& method,
                                                      const std::string& rest,
                                                      const httplib::Request& request,
                                                      const Json& body) {
  std::unique_lock lock(mutex_);
  if (method == "POST" && rest.empty()) {
    // A missing message object gives 400, as does raw text that decodeUrl rejects.
    const std::optional<std::string> raw = body.contains("message")
                                               ? base64::decodeUrl(body["message"].value("raw", ""))
                                               : std::nullopt;
    if (!raw) return {400, errorBody(400, "Invalid value for ByteString", "invalidArgument")};
    // Both ids of a draft carry the same number from nextDraft_.
    FakeDraft draft{"r" + std::to_string(nextDraft_), "d" + std::to_string(nextDraft_), *raw};
    ++nextDraft_;
    FakeGmailMessage m;
    m.id = draft.messageId;
    // A threadId in the request joins the draft to that conversation; otherwise it starts its own.
    m.threadId = body["message"].value("threadId", m.id);
    // Headers come from the decoded MIME text, so the draft message shows the From, To and Subject
    // the client wrote.
    m.from = rawHeader(*raw, "From");
    m.to = rawHeader(*raw, "To");
    m.subject = rawHeader(*raw, "Subject");
    // Dated one second after the front message and inserted at the front, so a draft sorts as
    // newest; in an empty mailbox it gets 0.
    m.internalDate = messages_.empty() ? 0 : messages_.front().internalDate + 1000;
    m.labelIds = {"DRAFT"};
    messages_.insert(messages_.begin(), m);
    drafts_.push_back(draft);
    return {200,
            {{"id", draft.id},
             {"message", {{"id", m.id}, {"threadId", m.threadId}, {"labelIds", m.labelIds}}}}};
  }
  if (method == "GET" && rest.empty()) {
    // Drafts page by position in drafts_, which keeps creation order.
    const std::size_t size =
        request.has_param("maxResults") ? std::stoul(request.get_param_value("maxResults")) : 100;
    const std::size_t offset =
        request.has_param("pageToken") ? std::stoul(request.get_param_value("pageToken")) : 0;
    Json list = Json::array();
    for (std::size_t i = offset; i < drafts_.size() && list.size() < size; ++i) {
      const std::size_t m = indexOf(drafts_[i].messageId);
      list.push_back({{"id", drafts_[i].id},
                      {"message",
                       {{"id", drafts_[i].messageId},
                        {"threadId", m < messages_.size() ? messages_[m].threadId : ""}}}});
    }
    // resultSizeEstimate here is the total number of drafts, unlike messagesList, which counts the
    // page.
    Json reply = {{"drafts", list}, {"resultSizeEstimate", drafts_.size()}};
    // Example: with three drafts, maxResults 2 and no token, list holds the first two and
    // nextPageToken is "2".
    if (offset + list.size() < drafts_.size())
      reply["nextPageToken"] = std::to_string(offset + list.size());
    return {200, reply};
  }
  if (method == "POST" && rest == "/send") {
    const std::string id = body.value("id", "");
    const auto draft = std::find_if(drafts_.begin(), drafts_.end(),
                                    [&](const FakeDraft& d) { return d.id == id; });
    if (draft == drafts_.end())
      return {404, errorBody(404, "Requested entity was not found.", "notFound")};
    const std::size_t i = indexOf(draft->messageId);
    sentDrafts_.push_back(id);
    drafts_.erase(draft);
    // The message keeps its place but loses DRAFT and every other label in favour of SENT alone.
    if (i < messages_.size()) messages_[i].labelIds = {"SENT"};
    // If the draft's message no longer exists, the send still succeeds with an empty object.
    return {200, i < messages_.size() ? messageJson(messages_[i], "minimal", {}) : Json::object()};
  }
  return {404, errorBody(404, "Requested entity was not found.")};
}

}  // namespace velmora::fakes
