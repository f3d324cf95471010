#include "tests/fakes/fake_identity_server.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <httplib.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

#include "base/text.hpp"
#include "mail/message/base64.hpp"

namespace velmora::fakes {
namespace {

// Scopes that name who signed in and for how long, not what the token opens.
const std::set<std::string> kSignInScopes{"offline_access", "openid", "email", "profile"};

// Fills `bytes` random bytes from OpenSSL and returns them base64url-encoded, so 12 bytes become
// 16 characters. Throws when the generator fails.
std::string randomText(std::size_t bytes) {
  std::string random(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("the fake identity server has no random numbers");
  }
  return base64::encodeUrl(random);
}

// Wall-clock seconds for the fields clients read (timestamp, iat, exp). Server-side liveness uses
// steady_clock instead, so wall-clock changes do not move it.
std::int64_t secondsSince1970() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Matches whole words of the space-separated list, so "openid" does not match "openidx". Empty
// pieces left by doubled spaces do no harm.
bool hasScope(const std::string& scope, const std::string& wanted) {
  const std::vector<std::string> scopes = text::split(scope, " ");
  return std::find(scopes.begin(), scopes.end(), wanted) != scopes.end();
}

// The scopes that open something (IMAP, SMTP), as the token answer lists them.
std::string resourceScopes(const std::string& scope) {
  // For example, "openid mail.read offline_access" keeps only "mail.read". Empty pieces from
  // repeated spaces are dropped.
  std::vector<std::string> kept;
  for (const std::string& each : text::split(scope, " ")) {
    if (!each.empty() && kSignInScopes.count(each) == 0) kept.push_back(each);
  }
  return text::join(kept, " ");
}

// PKCE S256: the challenge is the base64url SHA-256 of the verifier.
bool verifierFits(const std::string& verifier, const std::string& challenge) {
  // EVP_MAX_MD_SIZE fits any digest, and SHA-256 sets length to 32. An empty verifier is refused
  // whatever the challenge is.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
  return !verifier.empty() && base64::encodeUrl(std::string_view(
                                  reinterpret_cast<const char*>(digest), length)) == challenge;
}

// Microsoft's sign-in accepts any port on a loopback address for a desktop client.
bool loopbackRedirect(const std::string& uri) {
  for (const char* host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (!uri.starts_with(host)) continue;
    const std::string rest = uri.substr(std::string(host).size());
    if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
  }
  return false;
}

// "authorize" or "token" for /{tenant}/oauth2/v2.0/…, else "".
std::string endpointOf(const std::string& path) {
  // Splitting "/common/oauth2/v2.0/token" gives "", "common", "oauth2", "v2.0", "token". The
  // leading empty piece comes from the first slash, and any non-empty tenant segment is accepted.
  const std::vector<std::string> parts = text::split(path, "/");
  if (parts.size() != 5 || !parts[0].empty() || parts[1].empty() || parts[2] != "oauth2" ||
      parts[3] != "v2.0") {
    return "";
  }
  return parts[4] == "authorize" || parts[4] == "token" ? parts[4] : "";
}

std::map<std::string, std::string> formOf(const std::string& body) {
  // Params is a multimap; emplace keeps the first value of a repeated name.
  httplib::Params params;
  httplib::detail::parse_query_text(body, params);
  std::map<std::string, std::string> form;
  for (const auto& [name, value] : params) form.emplace(name, value);
  return form;
}

// A missing field and an empty one both read as "", so an absent client_id simply fails the
// comparison with kClientId.
std::string valueOf(const std::map<std::string, std::string>& form, const std::string& name) {
  const auto found = form.find(name);
  return found == form.end() ? "" : found->second;
}

// A refusal in the shape of Microsoft's token endpoint.
Json refusal(const std::string& error, int code, const std::string& description) {
  // One random trace fills trace_id, correlation_id and both trailer lines of the description. The
  // numeric code appears both after the AADSTS prefix and in error_codes.
  const std::string trace = randomText(12);
  return {{"error", error},
          {"error_description", "AADSTS" + std::to_string(code) + ": " + description +
                                    "\r\nTrace ID: " + trace + "\r\nCorrelation ID: " + trace},
          {"error_codes", Json::array({code})},
          {"timestamp", std::to_string(secondsSince1970())},
          {"trace_id", trace},
          {"correlation_id", trace},
          {"error_uri", "https://login.microsoftonline.com/error?code=" + std::to_string(code)}};
}

std::string withQuery(const std::string& uri,
                      const std::vector<std::pair<std::string, std::string>>& params) {
  std::string address = uri;
  char separator = uri.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : params) {
    address += separator + name + "=" + httplib::detail::encode_query_param(value);
    separator = '&';
  }
  return address;
}

// Used for failures found before the redirect URI is checked, when there is no address to send the
// browser back to.
void errorPage(httplib::Response& response, int code, const std::string& description) {
  response.status = 400;
  response.set_content("<!doctype html><title>Sign in to your account</title><p>AADSTS" +
                           std::to_string(code) + ": " + description,
                       "text/html; charset=utf-8");
}

}  // namespace

// Every GET and POST path reaches handle. The server binds any free loopback port (throwing if
// none), listens on its own thread and is polled until running, so baseUrl works once the
// constructor returns.
FakeIdentityServer::FakeIdentityServer(FakeIdentityAccount account)
    : account_(std::move(account)), server_(std::make_unique<httplib::Server>()) {
  const auto handler = [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake identity server could not bind its port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop unblocks listen_after_bind so the join can return; server_ must outlive the thread.
FakeIdentityServer::~FakeIdentityServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeIdentityServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// tokensFor needs mutex_ held, hence the lock. The refresh_token read relies on kMailScope
// including offline_access, because tokensFor adds a refresh token only then.
FakeIdentityServer::Grant FakeIdentityServer::signIn() {
  std::lock_guard lock(mutex_);
  const Json tokens = tokensFor(kMailScope);
  return {tokens["access_token"].get<std::string>(), tokens["refresh_token"].get<std::string>()};
}

// Affects only tokens issued afterwards; existing tokens keep their liveUntil.
void FakeIdentityServer::setAccessTokenLifetime(int seconds,
                                                std::optional<std::chrono::milliseconds> validity) {
  std::lock_guard lock(mutex_);
  lifetimeSeconds_ = seconds;
  validity_ = validity;
}

// min leaves already-dead tokens as they are. Tokens stay in the map, so /fake/tokens still lists
// them, while introspect now reports them inactive.
void FakeIdentityServer::expireAccessTokens() {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  for (auto& [value, token] : accessTokens_) token.liveUntil = std::min(token.liveUntil, now);
}

// Access tokens are erased, but refresh tokens are kept and marked revoked. A later refresh
// therefore gets the "revoked" refusal (50173) rather than the unknown-token one.
void FakeIdentityServer::revokeGrant() {
  std::lock_guard lock(mutex_);
  accessTokens_.clear();
  for (auto& [value, token] : refreshTokens_) token.revoked = true;
}

// While set, introspection reports every token inactive without touching the tokens; clearing it
// restores them.
void FakeIdentityServer::refuseMailAccess(bool refused) {
  std::lock_guard lock(mutex_);
  mailAccessRefused_ = refused;
}

// The value is validated only in control. Any other string acts like approve in authorize, because
// only "ignore" and "deny" are tested there.
void FakeIdentityServer::setAuthorizationAnswer(std::string answer) {
  std::lock_guard lock(mutex_);
  authorizationAnswer_ = std::move(answer);
}

int FakeIdentityServer::refreshCount() const {
  std::lock_guard lock(mutex_);
  return refreshes_;
}

int FakeIdentityServer::introspectionCount() const {
  std::lock_guard lock(mutex_);
  return introspections_;
}

// /fake/ is routed first, and control exceptions become a 400 carrying the message. authorize
// writes its own HTML or redirect, so it returns before the JSON body is set. control and
// introspect set only the body and keep the Reply's default status.
void FakeIdentityServer::handle(const httplib::Request& request, httplib::Response& response) {
  const std::string endpoint = endpointOf(request.path);
  Reply reply;
  if (request.path.starts_with("/fake/")) {
    try {
      reply.body = control(request);
    } catch (const std::exception& error) {
      reply = {400, {{"error", error.what()}}};
    }
  } else if (endpoint == "authorize" && request.method == "GET") {
    return authorize(request, response);
  } else if (endpoint == "token" && request.method == "POST") {
    reply = token(request);
  } else if (request.path == "/introspect" && request.method == "POST") {
    reply.body = introspect(request);
  } else {
    reply = {404, {{"error", "not_found"}}};
  }
  response.status = reply.status;
  response.set_content(reply.body.dump(), "application/json; charset=utf-8");
}

void FakeIdentityServer::authorize(const httplib::Request& request, httplib::Response& response) {
  // get_param_value gives "" for a missing parameter.
  const auto param = [&](const char* name) { return request.get_param_value(name); };
  // The client and redirect are checked first and reported on a page. Only after the redirect URI
  // passes are later errors sent back to it as error and error_description, together with the
  // state.
  if (param("client_id") != kClientId) {
    return errorPage(
        response, 700016,
        "Application with identifier '" + param("client_id") + "' was not found in the directory.");
  }
  if (!loopbackRedirect(param("redirect_uri"))) {
    return errorPage(response, 50011,
                     "The redirect URI '" + param("redirect_uri") +
                         "' specified in the request does not match the redirect URIs configured "
                         "for the application.");
  }
  const std::string redirect = param("redirect_uri");
  const auto redirectWith = [&](std::vector<std::pair<std::string, std::string>> params) {
    params.emplace_back("state", param("state"));
    response.status = 302;
    response.set_header("Location", withQuery(redirect, params));
  };
  const auto refuse = [&](const char* error, const std::string& description) {
    redirectWith({{"error", error}, {"error_description", description}});
  };
  if (param("response_type") != "code") {
    return refuse("unsupported_response_type",
                  "AADSTS700054: response_type 'code' is expected for this client.");
  }
  if (param("scope").empty()) {
    return refuse("invalid_request",
                  "AADSTS900144: The request body must contain the following parameter: 'scope'.");
  }
  // Microsoft leaves PKCE to a desktop client's choice; this test server insists on it.
  if (param("code_challenge_method") != "S256" || param("code_challenge").size() != 43) {
    // 43 characters is the unpadded base64url length of a 32-byte SHA-256 digest.
    return refuse("invalid_request", "AADSTS501491: Invalid size of Code_Challenge parameter.");
  }
  // The lock is taken only here, because the checks above read nothing but the request.
  std::lock_guard lock(mutex_);
  // A page that never redirects, so the client is left waiting.
  if (authorizationAnswer_ == "ignore") {
    response.set_content("<!doctype html><title>Sign in to your account</title><p>Pick an account",
                         "text/html; charset=utf-8");
    return;
  }
  if (authorizationAnswer_ == "deny") {
    return refuse("access_denied", "AADSTS65004: User declined to consent to access the app.");
  }
  // The code stores the challenge, the redirect, the requested scope and an unredeemed flag;
  // redeemCode checks all of them.
  const std::string code = randomText(64);
  codes_[code] = {param("code_challenge"), redirect, param("scope"), false};
  redirectWith({{"code", code}});
}

// The form is parsed outside the lock. A wrong client_id gets 400; any secret gets 401; an unknown
// grant_type gets 400 unsupported_grant_type.
FakeIdentityServer::Reply FakeIdentityServer::token(const httplib::Request& request) {
  const std::map<std::string, std::string> form = formOf(request.body);
  if (valueOf(form, "client_id") != kClientId) {
    return {400, refusal("invalid_client", 700016,
                         "Application with identifier '" + valueOf(form, "client_id") +
                             "' was not found in the directory.")};
  }
  // The name alone triggers the refusal, even with an empty value.
  if (form.count("client_secret") > 0 || form.count("client_assertion") > 0) {
    return {401, refusal("invalid_client", 700025,
                         "Client is public so neither 'client_assertion' nor 'client_secret' "
                         "should be presented.")};
  }
  const std::string grantType = valueOf(form, "grant_type");
  if (grantType == "authorization_code") return redeemCode(form);
  if (grantType == "refresh_token") return refresh(form);
  return {400, refusal("unsupported_grant_type", 70003,
                       "The app requested an unsupported grant type '" + grantType + "'.")};
}

// Checks run in this order: unknown code, already redeemed, redirect mismatch, verifier. A failed
// check leaves the code unredeemed, so a retry with the right verifier still succeeds. Codes are
// never erased.
FakeIdentityServer::Reply FakeIdentityServer::redeemCode(
    const std::map<std::string, std::string>& form) {
  std::lock_guard lock(mutex_);
  const auto found = codes_.find(valueOf(form, "code"));
  if (found == codes_.end()) {
    return {400,
            refusal("invalid_grant", 9002313, "Invalid request. Request is malformed or invalid.")};
  }
  Code& code = found->second;
  if (code.redeemed) {
    return {400, refusal("invalid_grant", 54005,
                         "OAuth2 Authorization code was already redeemed, please retry with a new "
                         "valid code or use an existing refresh token.")};
  }
  // Must equal the authorize request's redirect_uri exactly, port and path included.
  if (valueOf(form, "redirect_uri") != code.redirectUri) {
    return {400, refusal("invalid_grant", 50148,
                         "The redirect_uri doesn't match the one used in the authorization "
                         "request.")};
  }
  if (!verifierFits(valueOf(form, "code_verifier"), code.challenge)) {
    return {400, refusal("invalid_grant", 501481,
                         "The Code_Verifier does not match the code_challenge supplied in the "
                         "authorization request.")};
  }
  code.redeemed = true;
  return {200, tokensFor(code.scope)};
}

// Only successful refreshes are counted. The presented refresh token stays valid, and tokensFor
// mints another one whenever the scope holds offline_access.
FakeIdentityServer::Reply FakeIdentityServer::refresh(
    const std::map<std::string, std::string>& form) {
  std::lock_guard lock(mutex_);
  const auto found = refreshTokens_.find(valueOf(form, "refresh_token"));
  if (found == refreshTokens_.end()) {
    return {400,
            refusal("invalid_grant", 9002313, "Invalid request. Request is malformed or invalid.")};
  }
  if (found->second.revoked) {
    return {400, refusal("invalid_grant", 50173,
                         "The provided grant has expired due to it being revoked, a fresh auth "
                         "token is needed. The user might have changed or reset their password.")};
  }
  ++refreshes_;
  return {200, tokensFor(found->second.scope)};
}

// The caller must hold mutex_. liveUntil uses validity_ when set, while expires_in always reports
// lifetimeSeconds_. For example, a lifetime of 3600 with a validity of 200 ms tells the client
// 3600 seconds, but introspection turns inactive after 200 ms.
Json FakeIdentityServer::tokensFor(const std::string& scope) {
  const std::string access = randomText(1050);
  const std::int64_t now = secondsSince1970();
  accessTokens_[access] = {
      std::chrono::steady_clock::now() + validity_.value_or(std::chrono::seconds(lifetimeSeconds_)),
      now, now + lifetimeSeconds_, scope};
  // scope lists only the resource scopes, while the stored token keeps the full requested scope
  // for refreshes.
  Json answer = {{"token_type", "Bearer"},
                 {"scope", resourceScopes(scope)},
                 {"expires_in", lifetimeSeconds_},
                 {"ext_expires_in", lifetimeSeconds_},
                 {"access_token", access}};
  if (hasScope(scope, "offline_access")) {
    const std::string refreshToken = randomText(600);
    refreshTokens_[refreshToken] = {scope, false};
    answer["refresh_token"] = refreshToken;
  }
  if (hasScope(scope, "openid")) answer["id_token"] = idToken(scope);
  return answer;
}

// The third part is random text rather than a signature, and exp is always an hour from now,
// independent of lifetimeSeconds_. The email claim appears only with the email scope.
std::string FakeIdentityServer::idToken(const std::string& scope) const {
  const std::int64_t now = secondsSince1970();
  Json claims = {{"ver", "2.0"},
                 {"iss", std::string("https://login.microsoftonline.com/") + kTenantId + "/v2.0"},
                 {"sub", "fake-subject-" + account_.address},
                 {"aud", kClientId},
                 {"exp", now + 3600},
                 {"iat", now},
                 {"nbf", now},
                 {"name", account_.name},
                 {"preferred_username", account_.address},
                 {"oid", "00000000-0000-0000-66f3-3332eca7ea81"},
                 {"tid", kTenantId}};
  if (hasScope(scope, "email")) claims["email"] = account_.address;
  const Json header = {{"typ", "JWT"}, {"alg", "RS256"}, {"kid", "fake-key"}};
  return base64::encodeUrl(header.dump()) + "." + base64::encodeUrl(claims.dump()) + "." +
         randomText(256);
}

// Every call is counted, unknown tokens included. A token is inactive when unknown, while mail
// access is refused, or once steady time reaches liveUntil.
Json FakeIdentityServer::introspect(const httplib::Request& request) {
  const std::string value = valueOf(formOf(request.body), "token");
  std::lock_guard lock(mutex_);
  ++introspections_;
  const auto found = accessTokens_.find(value);
  if (found == accessTokens_.end() || mailAccessRefused_ ||
      std::chrono::steady_clock::now() >= found->second.liveUntil) {
    return {{"active", false}};
  }
  return {{"active", true},
          {"username", account_.address},
          {"email", account_.address},
          {"scope", resourceScopes(found->second.scope)},
          {"client_id", kClientId},
          {"token_type", "Bearer"},
          {"exp", found->second.expiresAt},
          {"iat", found->second.issuedAt},
          {"sub", "fake-subject-" + account_.address}};
}

// The two GET routes need no body. The other routes parse the body with exceptions off, so
// malformed JSON fails is_object and throws, and handle turns that into a 400. An empty body
// counts as {}.
Json FakeIdentityServer::control(const httplib::Request& request) {
  const std::string route = request.method + " " + request.path;
  if (route == "GET /fake/state") {
    return {{"refreshCount", refreshCount()}, {"introspectionCount", introspectionCount()}};
  }
  if (route == "GET /fake/tokens") {
    std::lock_guard lock(mutex_);
    Json tokens = {{"accessTokens", Json::array()}, {"refreshTokens", Json::array()}};
    for (const auto& [value, token] : accessTokens_) tokens["accessTokens"].push_back(value);
    for (const auto& [value, token] : refreshTokens_) tokens["refreshTokens"].push_back(value);
    return tokens;
  }
  const Json body = Json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  if (!body.is_object()) throw std::runtime_error("the body must be a JSON object");
  if (route == "POST /fake/expire") {
    expireAccessTokens();
  } else if (route == "POST /fake/revoke") {
    revokeGrant();
  } else if (route == "POST /fake/mail-access") {
    // Only a literal JSON true refuses; a missing value, false or the string "true" clears the
    // refusal.
    refuseMailAccess(body.value("refused", Json()) == Json(true));
  } else if (route == "POST /fake/authorization") {
    const std::string answer = body.value("answer", "");
    if (answer != "approve" && answer != "deny" && answer != "ignore") {
      throw std::runtime_error("answer must be approve, deny or ignore");
    }
    setAuthorizationAnswer(answer);
  } else {
    // An unknown control route throws, so it answers 400 rather than the 404 used for other
    // unknown paths.
    throw std::runtime_error("no control request " + route);
  }
  return Json::object();
}

}  // namespace velmora::fakes
