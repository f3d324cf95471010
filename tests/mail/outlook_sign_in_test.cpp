// The Microsoft sign-in's pieces against the fake identity server: the settings, the address from
// the ID token, the exchange of the code as a public client, and the token client that rotates
// refresh tokens and says when the sign-in no longer works.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "base/error.hpp"
#include "mail/message/base64.hpp"
#include "mail/outlook/id_token.hpp"
#include "mail/outlook/microsoft_services.hpp"
#include "mail/outlook/microsoft_sign_in.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_identity_server.hpp"

namespace velmora::testing {
namespace {

using fakes::FakeIdentityServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;

// The same redirect address is given to both the authorization page and the code exchange, since
// the fake redeems a code only with it.
constexpr const char* kRedirect = "http://127.0.0.1:53682/callback";

MicrosoftServices servicesOf(const FakeIdentityServer& server) {
  // A file path that does not exist and an environment that returns nothing leave the built-in
  // settings; only the client id and authority then point at the fake.
  MicrosoftServices services = loadMicrosoftServices(
      "/nonexistent", [](const char*) { return std::optional<std::string>(); });
  services.clientId = FakeIdentityServer::kClientId;
  services.authorityUrl = server.authorityUrl();
  return services;
}

// What the person's browser brings back from the authorization page: the code.
std::string authorizationCode(const std::string& address) {
  // Splits the address at the first "/" after "://", giving the host part for the client and the
  // path with its query for the request.
  const std::size_t path = address.find('/', address.find("://") + 3);
  httplib::Client client(address.substr(0, path));
  const auto page = client.Get(address.substr(path));
  // The fake's page answers with a 302 to the redirect; anything else gives an empty code, which
  // the exchange then fails on.
  if (!page || page->status != 302) return "";
  const std::string location = page->get_header_value("Location");
  const std::size_t at = location.find("code=");
  if (at == std::string::npos) return "";
  // When "code=" is the last parameter, find gives npos and substr takes the rest of the location;
  // the value is URL-decoded.
  return httplib::detail::decode_url(location.substr(at + 5, location.find('&', at) - at - 5),
                                     true);
}

// A header, a claims part and a fixed signature text; the cases below still expect addresses from
// such tokens.
std::string idTokenWith(const Json& claims) {
  return base64::encodeUrl(R"({"alg":"RS256"})") + "." + base64::encodeUrl(claims.dump()) +
         ".c2lnbmF0dXJl";
}

TEST(MicrosoftServicesTest, TheEnvironmentWinsOverTheFileWhichWinsOverTheBuild) {
  // The process id in the name keeps concurrent runs from sharing one file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("velmora-microsoft-" + std::to_string(getpid()) + ".json");
  // The file holds an smtpPort of 70000, which is out of range, and a number where smtpHost needs
  // text.
  std::ofstream(file) << R"({"clientId": "from-file", "authority": "https://login.example/org/",
      "imapPort": 1993, "smtpPort": 70000, "smtpHost": 25, "certificateFile": "/etc/ca.pem"})";
  // The environment overrides the client id and SMTP port. Its IMAP port of 0 is out of range, so
  // the file's 1993 stands.
  const std::map<std::string, std::string> env{{"VELMORA_MICROSOFT_CLIENT_ID", "from-env"},
                                               {"VELMORA_OUTLOOK_SMTP_PORT", "2587"},
                                               {"VELMORA_OUTLOOK_IMAP_PORT", "0"}};
  const MicrosoftServices services = loadMicrosoftServices(file, [&](const char* name) {
    const auto found = env.find(name);
    return found == env.end() ? std::nullopt : std::optional(found->second);
  });
  std::filesystem::remove(file);
  EXPECT_EQ(services.clientId, "from-env");
  // The endpoint is appended after the authority's trailing slash without doubling it.
  EXPECT_EQ(services.tokenEndpoint(), "https://login.example/org/oauth2/v2.0/token");
  EXPECT_EQ(services.imapPort, 1993u) << "a port out of range is ignored";
  EXPECT_EQ(services.smtpPort, 2587u);
  EXPECT_EQ(services.smtpHost, "smtp-mail.outlook.com") << "a member of the wrong kind is ignored";
  EXPECT_EQ(services.certificateFile, "/etc/ca.pem");

  const MicrosoftServices built = servicesOf(FakeIdentityServer());
  EXPECT_EQ(built.scopes,
            "offline_access https://outlook.office.com/IMAP.AccessAsUser.All "
            "https://outlook.office.com/SMTP.Send openid email");
  EXPECT_EQ(built.imapHost + ":" + std::to_string(built.imapPort), "outlook.office365.com:993");
  EXPECT_EQ(built.smtpHost + ":" + std::to_string(built.smtpPort), "smtp-mail.outlook.com:587");
  EXPECT_EQ(built.signInTimeoutSeconds, 300u);
}

TEST(IdTokenTest, TheAddressIsTheEmailClaimElseAPreferredUserNameThatIsAnAddress) {
  // The email claim wins over preferred_username. A phone number, a non-string email or one
  // containing a line break gives no address, and so does a token that is not three parts or whose
  // claims are not a JSON object.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {idTokenWith({{"email", "ana@outlook.com"}, {"preferred_username", "ana@live.com"}}),
       "ana@outlook.com"},
      {idTokenWith({{"preferred_username", "bo@contoso.onmicrosoft.com"}}),
       "bo@contoso.onmicrosoft.com"},
      {idTokenWith({{"email", ""}, {"preferred_username", "+44 20 7946 0000"}}), std::nullopt},
      {idTokenWith({{"email", 7}, {"name", "Ana"}}), std::nullopt},
      {idTokenWith({{"email", "ana@outlook.com\r\nBcc: x@example.com"}}), std::nullopt},
      {"header-only", std::nullopt},
      {"a.not base64!.c", std::nullopt},
      {"a." + base64::encodeUrl("[1,2]") + ".c", std::nullopt},
  };
  for (const auto& [token, address] : cases) {
    EXPECT_EQ(idTokenAddress(token), address) << token;
  }
}

class MicrosoftSignInTest : public ::testing::Test {
 protected:
  CodeExchange<MicrosoftServices> exchangeFor(const std::string& code, const PkceSecrets& secrets) {
    // Passes the code's own verifier and the same redirect, with the last field left at its
    // default.
    return {http, services, code, secrets.verifier, kRedirect, {}};
  }

  std::string failureOf(const std::function<void()>& work) {
    try {
      work();
    } catch (const Error& error) {
      return error.what();
    }
    return "no failure";
  }

  FakeIdentityServer server;
  MicrosoftServices services = servicesOf(server);
  std::shared_ptr<net::HttpClient> http = std::make_shared<net::CurlHttpClient>();
};

// The fake insists on PKCE S256, refuses a public client that sends a secret, and redeems the code
// only with its verifier and redirect address.
TEST_F(MicrosoftSignInTest, TheCodeBecomesASignInWithTheIdTokensAddress) {
  const PkceSecrets secrets = makePkceSecrets();
  const std::string address = microsoftAuthorizationAddress(services, kRedirect, secrets);
  EXPECT_THAT(address, StartsWith(server.authorityUrl() + "/oauth2/v2.0/authorize?client_id=" +
                                  FakeIdentityServer::kClientId + "&response_type=code&"));
  EXPECT_THAT(address, HasSubstr("&code_challenge_method=S256&prompt=select_account"));

  const MicrosoftSignIn signIn =
      exchangeMicrosoftCode(exchangeFor(authorizationCode(address), secrets));
  EXPECT_EQ(signIn.emailAddress, server.account().address);
  EXPECT_FALSE(signIn.refreshToken.empty());
  // The returned scope lists only the two mail permissions, not offline_access, openid or email.
  EXPECT_EQ(
      signIn.scope,
      "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send");

  const ImapAccount account = outlookAccountFor(signIn, services);
  EXPECT_EQ(account.imap.user, server.account().address);
  EXPECT_EQ(account.imap.tls, ImapTls::implicit);
  EXPECT_EQ(account.smtp.tls, SmtpTls::startTls);
  EXPECT_EQ(account.smtp.port, 587);
  // No password is set, so the account can log in only with tokens.
  EXPECT_TRUE(account.imap.password.empty());
}

TEST_F(MicrosoftSignInTest, ARefusedExchangeSaysWhatMicrosoftSaidOnItsFirstLine) {
  const PkceSecrets secrets = makePkceSecrets();
  const std::string code =
      authorizationCode(microsoftAuthorizationAddress(services, kRedirect, secrets));
  PkceSecrets other = secrets;
  // A verifier from another pair, which no longer matches the challenge sent with the code.
  other.verifier = makePkceSecrets().verifier;
  // The exchange reports the identity server's own error text after a fixed prefix.
  EXPECT_EQ(failureOf([&] { exchangeMicrosoftCode(exchangeFor(code, other)); }),
            "Microsoft sign-in failed: AADSTS501481: The Code_Verifier does not match the "
            "code_challenge supplied in the authorization request.");

  MicrosoftServices withoutIdentity = services;
  // Without openid and email, no address comes back, so the exchange refuses to connect even
  // though the code was valid.
  withoutIdentity.scopes = "offline_access https://outlook.office.com/IMAP.AccessAsUser.All";
  const std::string plain =
      authorizationCode(microsoftAuthorizationAddress(withoutIdentity, kRedirect, secrets));
  EXPECT_EQ(
      failureOf([&] {
        exchangeMicrosoftCode({http, withoutIdentity, plain, secrets.verifier, kRedirect, {}});
      }),
      "Signed in, but Microsoft did not tell the mailbox's address, so Outlook was not "
      "connected. Please try again.");
}

TEST_F(MicrosoftSignInTest, RefreshTokensRotateAndARefusedSignInIsToldOnceWithItsToken) {
  const FakeIdentityServer::Grant grant = server.signIn();
  std::vector<std::pair<std::string, std::string>> rotations;
  std::vector<std::string> refused;
  // The stored sign-in holds the refresh token and address. The first callback receives the
  // refresh token a refusal was for, and the second receives each rotation as (previous, next).
  const auto tokens = microsoftTokenClientFor(
      {grant.refreshToken, server.account().address, "", false}, services, http,
      std::make_shared<time::SystemClock>(),
      [&](const std::string& refreshToken) { refused.push_back(refreshToken); },
      [&](const std::string& previous, const std::string& next) {
        rotations.emplace_back(previous, next);
      });

  const std::string first = tokens->accessToken();
  // The second call reuses the cached token without a request.
  EXPECT_EQ(tokens->accessToken(), first) << "a fresh token is reused";
  const std::string renewed = tokens->renewedToken(first);
  EXPECT_NE(renewed, first);
  // Two refreshes, one for the first access token and one for the renewal, and each rotated the
  // refresh token.
  EXPECT_EQ(server.refreshCount(), 2);
  ASSERT_EQ(rotations.size(), 2u);
  EXPECT_EQ(rotations[0].first, grant.refreshToken);
  EXPECT_EQ(rotations[1].first, rotations[0].second) << "the next refresh uses the new token";

  server.revokeGrant();
  const std::string sentence =
      "Microsoft no longer accepts Velmora's sign-in to " + server.account().address +
      ": it expired or was revoked. Sign in to Outlook again: press Connect Outlook in the "
      "sidebar, or run velmora-cli outlook connect in a terminal.";
  EXPECT_EQ(failureOf([&] { tokens->renewedToken(renewed); }), sentence);
  // After the revocation, exactly one refusal is reported, and it names the refresh token then in
  // use.
  EXPECT_THAT(refused, ElementsAre(rotations[1].second));
  // The sentence from signInAgainSentence is the same one the failed renewal gave.
  EXPECT_EQ(tokens->signInAgainSentence(server.account().address), sentence);
}

}  // namespace
}  // namespace velmora::testing
