/*
 * Checks the fake identity server over real HTTP, the way a desktop mail client would use it.
 * Small helpers drive the authorization page, read the redirect's query, post forms to the token
 * endpoint and ask the introspection endpoint whether a token is live. The first test walks a PKCE
 * sign-in through its refusals and its one successful redemption. The second test covers expiry,
 * refresh-token rotation and a revoked grant.
 */
#include "tests/fakes/fake_identity_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "mail/gmail/google_sign_in.hpp"
#include "mail/message/base64.hpp"

namespace velmora::fakes {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Any loopback port is accepted; the tests check that the redirect comes back to exactly this
// address.
constexpr const char* kRedirect = "http://127.0.0.1:53682/";
constexpr const char* kTokenPath = "/common/oauth2/v2.0/token";

// The authorization page's redirect for a sign-in with this verifier.
std::string authorize(httplib::Client& client, const std::string& verifier) {
  // The challenge is derived from the verifier, so only a redemption that sends this same verifier
  // can match it.
  const httplib::Params params{{"client_id", FakeIdentityServer::kClientId},
                               {"response_type", "code"},
                               {"redirect_uri", kRedirect},
                               {"scope", FakeIdentityServer::kMailScope},
                               {"state", "state-1"},
                               {"code_challenge", codeChallengeFor(verifier)},
                               {"code_challenge_method", "S256"}};
  const auto page = client.Get("/common/oauth2/v2.0/authorize", params, {});
  // An empty result stands for no answer or no redirect, and the callers' StartsWith and
  // queryValue checks then fail.
  if (!page || page->status != 302) return "";
  return page->get_header_value("Location");
}

std::string queryValue(const std::string& address, const std::string& name) {
  const std::size_t at = address.find(name + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 1;
  return httplib::detail::decode_url(address.substr(from, address.find('&', from) - from), true);
}

// The token endpoint's status and answer.
std::pair<int, Json> post(httplib::Client& client, const httplib::Params& form) {
  // A status of 0 means no answer arrived; a body that is not JSON parses to a discarded value
  // instead of throwing.
  const auto answer = client.Post(kTokenPath, form);
  if (!answer) return {0, Json()};
  return {answer->status, Json::parse(answer->body, nullptr, false)};
}

bool active(httplib::Client& client, const std::string& token) {
  const auto answer = client.Post("/introspect", httplib::Params{{"token", token}});
  return answer && Json::parse(answer->body).value("active", false);
}

// A public client's sign-in: the code comes back to the loopback address with the state and is
// redeemed once, only with the verifier of its challenge and without a client secret.
TEST(FakeIdentityServerTest, RedeemsAnAuthorizationCodeOnceWithItsVerifierForAPublicClient) {
  FakeIdentityServer server;
  httplib::Client client(server.baseUrl());
  const std::string verifier = "a-verifier-long-enough-for-pkce-0123456789-abcdefghijkl";
  const std::string location = authorize(client, verifier);
  ASSERT_THAT(location, StartsWith(kRedirect));
  EXPECT_EQ(queryValue(location, "state"), "state-1");
  const std::string code = queryValue(location, "code");

  // Every redemption posts the same code, so the cases below share one code and their order
  // matters.
  const auto redeem = [&](const std::string& withVerifier, bool withSecret) {
    httplib::Params form{{"client_id", FakeIdentityServer::kClientId},
                         {"grant_type", "authorization_code"},
                         {"code", code},
                         {"redirect_uri", kRedirect},
                         {"code_verifier", withVerifier}};
    if (withSecret) form.emplace("client_secret", "a-secret");
    return post(client, form);
  };
  struct Case {
    const char* name;
    std::string verifier;
    bool withSecret;
    int status;
    int errorCode;  // 0: the tokens
  };
  // The refused cases come first and must leave the code unredeemed, so "the verifier" still
  // succeeds. "the code once more" then checks that a redeemed code is refused.
  const Case cases[] = {
      {"another verifier", verifier + "x", false, 400, 501481},
      {"a client secret", verifier, true, 401, 700025},
      {"the verifier", verifier, false, 200, 0},
      {"the code once more", verifier, false, 400, 54005},
  };
  for (const Case& each : cases) {
    const auto [status, body] = redeem(each.verifier, each.withSecret);
    EXPECT_EQ(status, each.status) << each.name;
    if (each.errorCode != 0) {
      EXPECT_EQ(body.value("error_codes", Json::array()), Json::array({each.errorCode}))
          << each.name;
      continue;
    }
    EXPECT_EQ(body.value("expires_in", 0), 3600);
    EXPECT_TRUE(active(client, body.value("access_token", "")));
    EXPECT_FALSE(body.value("refresh_token", "").empty());
    const std::string idToken = body.value("id_token", "");
    const std::size_t dot = idToken.find('.');
    // The ID token's claims are its second dot-separated part, base64url-decoded and parsed as
    // JSON.
    const Json claims =
        Json::parse(base64::decodeUrl(idToken.substr(dot + 1, idToken.find('.', dot + 1) - dot - 1))
                        .value_or(""),
                    nullptr, false);
    EXPECT_EQ(claims.value("preferred_username", ""), server.account().address);
  }

  // The answer applies to later sign-ins, so the next authorization redirects with an error
  // instead of a code.
  server.setAuthorizationAnswer("deny");
  EXPECT_EQ(queryValue(authorize(client, verifier), "error"), "access_denied");
}

// Access tokens end at their time while the refresh token renews them, rotating; a revoked grant
// refuses the refresh with invalid_grant.
TEST(FakeIdentityServerTest, TokensExpireRefreshRotatesAndARevokedGrantIsRefused) {
  FakeIdentityServer server;
  httplib::Client client(server.baseUrl());
  // The grant comes straight from the server, without the authorization page.
  const FakeIdentityServer::Grant grant = server.signIn();
  const auto refresh = [&](const std::string& refreshToken) {
    return post(client, {{"client_id", FakeIdentityServer::kClientId},
                         {"grant_type", "refresh_token"},
                         {"refresh_token", refreshToken}});
  };
  EXPECT_TRUE(active(client, grant.accessToken));
  server.expireAccessTokens();
  EXPECT_FALSE(active(client, grant.accessToken));

  const auto [status, renewed] = refresh(grant.refreshToken);
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(active(client, renewed.value("access_token", "")));
  // The default is the old token, so an answer without a refresh_token also fails this check.
  EXPECT_NE(renewed.value("refresh_token", grant.refreshToken), grant.refreshToken);
  EXPECT_EQ(server.refreshCount(), 1);

  server.revokeGrant();
  EXPECT_FALSE(active(client, renewed.value("access_token", "")));
  // The original, pre-rotation refresh token is used here. It would still have worked before
  // revokeGrant, so the refusal shows the revocation.
  const auto [refused, body] = refresh(grant.refreshToken);
  EXPECT_EQ(refused, 400);
  EXPECT_EQ(body.value("error", ""), "invalid_grant");
  EXPECT_THAT(body.value("error_description", ""), HasSubstr("AADSTS50173"));
}

}  // namespace
}  // namespace velmora::fakes
