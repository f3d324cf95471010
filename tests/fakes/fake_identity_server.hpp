#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/json.hpp"

namespace httplib {
class Server;
class Request;
class Response;
}  // namespace httplib

namespace velmora::fakes {

// The one person the identity server knows. The address is the log-in name at the mail servers
// as well (Microsoft's IMAP and SMTP take the address); with DovecotServer its part before the @
// must be DovecotServer::kUser.
struct FakeIdentityAccount {
  std::string address = "velmora@outlook.example";
  std::string name = "Velmora Tester";
};

// Microsoft's identity platform as a public client on the desktop meets it, on 127.0.0.1, plus the
// introspection endpoint (RFC 7662) through which the test's mail servers check tokens; Microsoft
// does that check inside its own servers.
//
//   GET  /{tenant}/oauth2/v2.0/authorize   client_id, response_type=code, redirect_uri (a loopback
//        http address, any port), scope, state, code_challenge, code_challenge_method=S256.
//        Redirects with code and state; with error=access_denied when the person declines; a
//        page that never redirects when the person walks away (setAuthorizationAnswer). An
//        unknown client or a redirect elsewhere gets an error page, as Microsoft shows one.
//   POST /{tenant}/oauth2/v2.0/token       form: client_id and grant_type
//        authorization_code (code, redirect_uri, code_verifier): a code is redeemed once, and
//        only with the verifier of its challenge;
//        refresh_token (refresh_token): a new access token and a new refresh token (Microsoft
//        rotates them; the old one keeps working until the grant is revoked).
//        Answers {token_type, scope, expires_in, ext_expires_in, access_token, refresh_token
//        (scope offline_access), id_token (scope openid)}; refusals are 400 {error,
//        error_description "AADSTS…", error_codes, timestamp, trace_id, correlation_id, error_uri}:
//        invalid_grant for a bad, used or revoked code or refresh token, invalid_client for an
//        unknown client or for a client secret (this client is public and has none). The ID token
//        is a JWT (its signature is not a real one) with aud, iss, iat, nbf, exp, name,
//        preferred_username, oid, tid, sub, ver, and email when the scope asks for it.
//   POST /introspect                       form: token. {active: true, username, email, scope,
//        client_id, token_type, exp, iat, sub} for a live access token, else {active: false}.
//
// Access tokens are long opaque texts (about 1,400 characters, as Outlook's are) that live an
// hour, as Microsoft's do. Nothing is logged.
//
// The control endpoint, for tests in other processes (each answers {} or the state):
//   GET  /fake/state          {"refreshCount", "introspectionCount"}
//   GET  /fake/tokens         {"accessTokens": […], "refreshTokens": […]}, every one it gave out
//                             and still knows (revoking forgets the access tokens), for tests
//                             that check no token shows anywhere
//   POST /fake/expire         as expireAccessTokens
//   POST /fake/revoke         as revokeGrant
//   POST /fake/mail-access    {"refused": true|false}, as refuseMailAccess
//   POST /fake/authorization  {"answer": "approve" | "deny" | "ignore"}
class FakeIdentityServer {
 public:
  static constexpr const char* kClientId = "0f5c3a2e-7d41-4b8e-9a6f-2c1d8e4b7a90";
  static constexpr const char* kTenantId = "4c7e1b9a-2f3d-4e8a-b6c5-9d0a1e2f3b4c";
  // What a mail client asks for: a refresh token, IMAP and SMTP, and who signed in.
  static constexpr const char* kMailScope =
      "offline_access https://outlook.office.com/IMAP.AccessAsUser.All "
      "https://outlook.office.com/SMTP.Send openid email profile";

  explicit FakeIdentityServer(FakeIdentityAccount account = {});
  ~FakeIdentityServer();
  FakeIdentityServer(const FakeIdentityServer&) = delete;
  FakeIdentityServer& operator=(const FakeIdentityServer&) = delete;

  std::string baseUrl() const;
  // Where the endpoints of the "common" tenant live, as https://login.microsoftonline.com/common.
  std::string authorityUrl() const { return baseUrl() + "/common"; }
  std::string introspectionUrl() const { return baseUrl() + "/introspect"; }
  const FakeIdentityAccount& account() const { return account_; }

  // A grant as a redeemed sign-in gives it, without the browser: for tests about what comes after.
  struct Grant {
    std::string accessToken;
    std::string refreshToken;
  };
  Grant signIn();

  // Access tokens issued from now on live `seconds` (expires_in says so), or at the server only
  // `validity` when given, as when a token is cut short.
  void setAccessTokenLifetime(int seconds,
                              std::optional<std::chrono::milliseconds> validity = std::nullopt);
  // Every access token given out so far is past its time; refresh tokens still work.
  void expireAccessTokens();
  // The person withdrew the consent or changed the password: every refresh token and access
  // token given out so far is refused.
  void revokeGrant();
  // The mailbox refuses tokens even fresh ones (IMAP or SMTP access switched off for it), while
  // sign-in and refresh go on working.
  void refuseMailAccess(bool refused);
  // What the authorization page does with the next sign-ins: "approve", "deny" or "ignore".
  void setAuthorizationAnswer(std::string answer);

  int refreshCount() const;
  int introspectionCount() const;

 private:
  struct AccessToken {
    std::chrono::steady_clock::time_point liveUntil;
    std::int64_t issuedAt = 0;   // seconds since 1970
    std::int64_t expiresAt = 0;  // what it says, seconds since 1970
    std::string scope;
  };
  struct RefreshToken {
    std::string scope;
    bool revoked = false;
  };
  struct Code {
    std::string challenge;
    std::string redirectUri;
    std::string scope;
    bool redeemed = false;
  };
  struct Reply {
    int status = 200;
    Json body;
  };

  void handle(const httplib::Request& request, httplib::Response& response);
  void authorize(const httplib::Request& request, httplib::Response& response);
  Reply token(const httplib::Request& request);
  Reply redeemCode(const std::map<std::string, std::string>& form);
  Reply refresh(const std::map<std::string, std::string>& form);
  Json introspect(const httplib::Request& request);
  Json control(const httplib::Request& request);
  // A token answer for the scope, with a new access token (and refresh and ID token as asked).
  Json tokensFor(const std::string& scope);
  std::string idToken(const std::string& scope) const;

  FakeIdentityAccount account_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  int lifetimeSeconds_ = 3600;
  std::optional<std::chrono::milliseconds> validity_;
  std::map<std::string, AccessToken> accessTokens_;
  std::map<std::string, RefreshToken> refreshTokens_;
  std::map<std::string, Code> codes_;
  bool mailAccessRefused_ = false;
  std::string authorizationAnswer_ = "approve";
  int refreshes_ = 0;
  int introspections_ = 0;
};

}  // namespace velmora::fakes
