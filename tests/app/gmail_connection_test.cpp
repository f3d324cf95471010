/*
 * Tests connecting Gmail against a fake Google server: a real loopback sign-in platform, a
 * scripted browser that follows the fake consent page back to the listener, an in-memory secret
 * store, and a wait hook that records delays. The fixture builds fresh options for each attempt,
 * and tests swap single fields to force each failure and check its sentence and that nothing was
 * stored. Disconnecting is checked against revocation faults and an unreachable revocation server.
 * The shell tests seed a stored sign-in and check that the shell uses the Gmail account, marks a
 * refused sign-in, and logs changes with the account's address.
 */
#include "app/gmail_connection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "app/app_commands.hpp"
#include "host/loopback_sign_in_platform.hpp"
#include "mail/gmail/gmail_provider.hpp"
#include "tests/app/shell_fixture.hpp"
#include "tests/fakes/fake_google_server.hpp"

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Points every Google endpoint (the four base addresses) at the one fake server and uses the
// fake's own client credentials, so the fake accepts the exchange.
GoogleServices servicesOf(const fakes::FakeGoogleServer& server) {
  const std::string base = server.baseUrl();
  return {fakes::FakeGoogleServer::kClientId,
          fakes::FakeGoogleServer::kClientSecret,
          base,
          base,
          base,
          base};
}

// The person's browser: opens the authorization address at the fake Google page and follows
// its redirect to the loopback listener, as a browser would.
class Browser {
 public:
  // Records the address before starting the visit, so tests can count the openings even while a
  // visit is still running on its thread.
  void open(const std::string& address) {
    opened.push_back(address);
    visits.emplace_back([address] { visit(address); });
  }

  std::vector<std::string> opened;
  // Each visit runs on its own jthread, which joins when destroyed; because the fixture declares
  // the browser after the server, these threads are joined before the fake server goes away.
  std::vector<std::jthread> visits;

 private:
  static void visit(const std::string& address) {
    const std::size_t path = address.find('/', address.find("://") + 3);
    httplib::Client client(address.substr(0, path));
    const auto response = client.Get(address.substr(path).c_str());
    // A 302 from the consent page carries the loopback callback address in Location, so the visit
    // recurses to deliver the code to the listener; any other status ends the chain.
    if (response && response->status == 302) visit(response->get_header_value("Location"));
  }
};

// A platform whose wait fails with the listener's text.
class FailingWait final : public app::SignInPlatform {
 public:
  explicit FailingWait(std::string text) : text_(std::move(text)) {}
  std::uint16_t startListener() override { return 4321; }
  // The text is thrown as the Error of the wait, so the tests can check how connectGmail turns
  // each listener result into a sentence.
  std::string waitForCode(const std::string&, std::uint64_t) override { throw Error(text_); }
  void openBrowser(const std::string&) override {}
  void waitForForeground() override {}
  bool visible() const override { return true; }
  bool online() const override { return true; }

 private:
  std::string text_;
};

class GmailConnectionTest : public ::testing::Test {
 protected:
  // Each call builds a new platform with its own pending listener, so every connection attempt in
  // a test starts from a fresh listener.
  app::GmailConnectionOptions options() {
    auto platform = std::make_shared<host::LoopbackSignInPlatform>(
        std::make_shared<host::PendingOAuthListener>(),
        [this](const std::string& address) { browser.open(address); });
    // The last member is the wait hook; this hook only records the requested duration, so these
    // tests never really sleep and can compare the list of waits.
    return {servicesOf(server), std::make_shared<net::CurlHttpClient>(), platform, secrets,
            [this](std::chrono::milliseconds wait) { waits.push_back(wait); }};
  }

  // Returns the Error's text, or "connected" when no Error was thrown; any other exception type
  // still escapes and fails the test.
  std::string connectFailure(const app::GmailConnectionOptions& options) {
    try {
      app::connectGmail(options);
    } catch (const Error& error) {
      return error.what();
    }
    return "connected";
  }

  fakes::FakeGoogleServer server;
  std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
  Browser browser;
  std::vector<std::chrono::milliseconds> waits;
};

TEST_F(GmailConnectionTest, SignsInThroughTheBrowserAndTheListenerAndStoresTheSignIn) {
  const GoogleSignIn signIn = app::connectGmail(options());

  EXPECT_EQ(signIn, (GoogleSignIn{fakes::FakeGoogleServer::kRefreshToken, "owner@example.com",
                                  kGmailModifyScope}));
  EXPECT_EQ(app::loadGoogleSignIn(*secrets), signIn);
  ASSERT_EQ(browser.opened.size(), 1u);
  const auto authorization = server.requestsTo("/o/oauth2/v2/auth");
  ASSERT_EQ(authorization.size(), 1u);
  std::vector<std::string> names;
  // Collects the query names in the order they were sent, because ElementsAre below checks order
  // as well as names.
  for (const auto& [name, value] : authorization[0].query) names.push_back(name);
  EXPECT_THAT(names,
              ElementsAre("client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                          "code_challenge_method", "state", "access_type", "prompt"));
  EXPECT_THAT(*authorization[0].param("redirect_uri"),
              MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/callback"));
  EXPECT_EQ(authorization[0].param("access_type"), "offline");
  EXPECT_EQ(authorization[0].param("prompt"), "consent");
  // The challenge is unpadded base64url of a 32-byte SHA-256 digest, which is always 43
  // characters.
  EXPECT_EQ(authorization[0].param("code_challenge")->size(), 43u);
  EXPECT_EQ(authorization[0].param("state")->size(), 22u);
  // The fake accepted the code only with the verifier whose S256 challenge was sent.
  EXPECT_EQ(server.requestsTo("/profile").size(), 1u);
  // Even a successful connection asks the hook for exactly one wait of 600 ms.
  EXPECT_THAT(waits, ElementsAre(std::chrono::milliseconds(600)));
}

TEST_F(GmailConnectionTest, TheChallengeIsTheUnpaddedBase64UrlSha256OfTheVerifier) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(codeChallengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // A second call to makePkceSecrets must give a different verifier, so the verifier is generated
  // fresh each time, not fixed.
  const PkceSecrets secrets = makePkceSecrets();
  EXPECT_EQ(secrets.verifier.size(), 43u);
  EXPECT_EQ(secrets.challenge, codeChallengeFor(secrets.verifier));
  EXPECT_NE(makePkceSecrets().verifier, secrets.verifier);
}

TEST_F(GmailConnectionTest, DecliningAtGoogleStoresNothing) {
  // With the fake answering "deny", no code reaches the listener, so the test also checks that no
  // token request was made.
  server.setAuthorizationAnswer("deny");
  EXPECT_EQ(connectFailure(options()), "You declined access, so Gmail was not connected.");
  EXPECT_TRUE(secrets->values.empty());
  EXPECT_TRUE(server.requestsTo("/token").empty());
}

TEST_F(GmailConnectionTest, EachFailedWaitHasItsSentence) {
  const std::pair<const char*, const char*> cases[] = {
      {"TimedOut", "Sign-in timed out. Please try again."},
      {"ProviderReportedError(\"access_denied\")",
       "You declined access, so Gmail was not connected."},
      {"StateMismatch", "Sign-in did not complete. Please try again."},
      {"ProviderReportedError(\"server_error\")", "Sign-in did not complete. Please try again."},
  };
  for (const auto& [listenerText, sentence] : cases) {
    // Each case starts from full options and replaces only the platform, so the listener text
    // alone decides the sentence; access_denied is singled out, while other provider errors and a
    // state mismatch share the generic sentence.
    app::GmailConnectionOptions failing = options();
    failing.platform = std::make_shared<FailingWait>(listenerText);
    EXPECT_EQ(connectFailure(failing), sentence) << listenerText;
  }
}

TEST_F(GmailConnectionTest, ExchangeFailuresNameTheReason) {
  // Each fault is status, body and a third member left empty; the 400 case shows that
  // error_description is shown in place of the error code when both are present.
  const std::pair<fakes::FakeFault, const char*> cases[] = {
      {{200, R"({"access_token":"only"})", {}},
       "Google sign-in failed: Google's answer held no refresh token, so Velmora cannot stay "
       "signed in. Please try again."},
      {{503, "", {}}, "Google sign-in failed: Google's token service answered 503."},
      {{400, R"({"error":"invalid_grant","error_description":"Bad Request"})", {}},
       "Google sign-in failed: Bad Request"},
      {{401, R"({"error":"invalid_client"})", {}}, "Google sign-in failed: invalid_client"},
  };
  for (const auto& [fault, sentence] : cases) {
    // One fault is queued per case just before its attempt, so each attempt meets exactly its own
    // fault.
    server.addTokenFaults({fault});
    EXPECT_EQ(connectFailure(options()), sentence);
  }
  EXPECT_TRUE(secrets->values.empty());
}

TEST_F(GmailConnectionTest, AnUnreachableTokenServerIsTriedFiveTimesAndNamed) {
  app::GmailConnectionOptions unreachable = options();
  // Port 1 on loopback is used because nothing is expected to listen there, so every token request
  // fails to connect.
  unreachable.services.tokenBaseUrl = "http://127.0.0.1:1";
  EXPECT_THAT(connectFailure(unreachable),
              MatchesRegex("Could not reach 127\\.0\\.0\\.1:1: .* \\[app visible, online=true\\]"));
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{
                       std::chrono::milliseconds(600), std::chrono::milliseconds(1500),
                       std::chrono::milliseconds(1500), std::chrono::milliseconds(1500),
                       std::chrono::milliseconds(1500)}));
}

TEST_F(GmailConnectionTest, AStoreFailureAndAProfileWithoutAddressAreReportedAndStoreNothing) {
  // With failWrites set, the sign-in succeeds at Google but saving fails, and the sentence carries
  // the store's own error text.
  secrets->failWrites = true;
  EXPECT_EQ(connectFailure(options()),
            "Signed in, but the sign-in could not be saved on this device: secure storage error: "
            "the store is locked");
  secrets->failWrites = false;
  // Writes work again here, so the only fault left is the profile without an address.
  server.hideProfileAddress();
  EXPECT_EQ(connectFailure(options()),
            "Signed in, but Gmail did not tell the mailbox's address, so it was not connected. "
            "Please try again.");
  EXPECT_TRUE(secrets->values.empty());
}

TEST_F(GmailConnectionTest, WithoutAClientIdSignInIsNotOffered) {
  app::GmailConnectionOptions unset = options();
  unset.services.clientId = "";
  EXPECT_EQ(connectFailure(unset), "Gmail sign-in is not set up on this computer yet.");
  // No browser was opened, so the missing client id is checked before any sign-in step.
  EXPECT_TRUE(browser.opened.empty());
}

TEST_F(GmailConnectionTest, OnlyAValidStoredValueCountsAsASignIn) {
  // A record without refreshToken, or with a non-string one, counts as no sign-in; a missing scope
  // becomes an empty string.
  const std::pair<const char*, std::optional<GoogleSignIn>> cases[] = {
      {"not json", std::nullopt},
      {R"({"emailAddress":"a@x.io"})", std::nullopt},
      {R"({"refreshToken":5,"emailAddress":"a@x.io"})", std::nullopt},
      {R"({"refreshToken":"r","emailAddress":"a@x.io"})", GoogleSignIn{"r", "a@x.io", ""}},
  };
  for (const auto& [stored, expected] : cases) {
    secrets->values[kGoogleSignInSecret] = stored;
    EXPECT_EQ(app::loadGoogleSignIn(*secrets), expected) << stored;
  }
}

TEST_F(GmailConnectionTest, DisconnectingForgetsTheSignInAndSaysWhenGoogleWasNotTold) {
  const std::string byHand =
      ", so Google may still accept it: remove Velmora's access by hand at "
      "https://myaccount.google.com/permissions.";
  struct Case {
    const char* what;
    // An empty optional leaves the fake to answer on its own; the second case relies on that
    // answer for a token the first case already revoked.
    std::optional<fakes::FakeFault> revocation;  // none: the fake's own answer
    bool offline;
    const char* failure;  // how the sentence starts; none: revoked
  };
  const Case cases[] = {
      {"revoked", std::nullopt, false, nullptr},
      {"already revoked (400 invalid_token)", std::nullopt, false, nullptr},
      {"unavailable", fakes::FakeFault{503, "", {}}, false,
       "Revoking the sign-in at Google failed (Google answered 503)"},
      {"refused otherwise", fakes::FakeFault{400, R"({"error":"invalid_request"})", {}}, false,
       "Revoking the sign-in at Google failed (Google answered 400)"},
      {"offline", std::nullopt, true, "Revoking the sign-in at Google failed (Could not reach"},
  };
  // One real connection gives the sign-in whose refresh token each case then revokes.
  const GoogleSignIn signIn = app::connectGmail(options());
  for (const Case& c : cases) {
    // The stored record is put back before each case because every case, failed or not, must
    // remove it.
    secrets->values[kGoogleSignInSecret] = Json(signIn).dump();
    app::GmailConnectionOptions disconnecting = options();
    if (c.offline) disconnecting.services.revocationBaseUrl = "http://127.0.0.1:1";
    // The fault is queued only for the /revoke path and only for this case.
    if (c.revocation) server.addFaults("/revoke", {*c.revocation}, 1);
    const std::optional<std::string> failure = app::disconnectGmail(disconnecting, signIn);
    if (c.failure) {
      ASSERT_TRUE(failure) << c.what;
      EXPECT_THAT(*failure, ::testing::StartsWith(c.failure)) << c.what;
      // Every failure sentence ends with the same advice to remove access by hand, whatever the
      // cause.
      EXPECT_THAT(*failure, ::testing::EndsWith(byHand)) << c.what;
    } else {
      EXPECT_FALSE(failure) << c.what << ": " << failure.value_or("");
    }
    EXPECT_FALSE(app::loadGoogleSignIn(*secrets)) << c.what;
  }
  // Only the first two cases reach the fake's own revocation answer, so the token is recorded
  // exactly twice.
  EXPECT_THAT(server.revokedTokens(), ElementsAre(fakes::FakeGoogleServer::kRefreshToken,
                                                  fakes::FakeGoogleServer::kRefreshToken));
}

// The shell with a stored sign-in uses the account and logs its changes with the address.
class GmailShellTest : public ShellTest {
 protected:
  // The destructor body runs before the google member is destroyed, so the shell is gone first.
  ~GmailShellTest() override { shell.reset(); }  // before the fake server goes

  app::AppShellOptions gmailOptions() {
    app::AppShellOptions shellOptions = options();
    shellOptions.googleServices = servicesOf(google);
    // Any gmail_connect in these tests fails with the timed-out sentence, which the first shell
    // test relies on.
    shellOptions.signInPlatform = std::make_shared<FailingWait>("TimedOut");
    return shellOptions;
  }

  fakes::FakeGoogleServer google;
};

TEST_F(GmailShellTest, AStoredSignInMakesTheAccountTheMailboxUntilDisconnected) {
  google.fillMailbox(3);
  secrets->values[kGoogleSignInSecret] =
      Json(GoogleSignIn{fakes::FakeGoogleServer::kRefreshToken, "owner@example.com", ""}).dump();
  shell = std::make_unique<app::AppShell>(gmailOptions());
  // The stored sign-in is read after construction, so the test waits for that before looking at
  // the mailbox.
  shell->waitForSavedCredentials();

  const auto isGmail = [&] {
    // The mailbox is checked by its concrete type, so a null or demo mailbox gives false.
    return dynamic_cast<GmailProvider*>(shell->mailbox().get()) != nullptr;
  };
  EXPECT_TRUE(isGmail());
  EXPECT_EQ(shell->mailbox()->countEmails({}), 3u);
  const app::AppState state = shell->appState();
  EXPECT_EQ(state.mailboxKind, "gmail");
  EXPECT_EQ(state.mailboxAccount, "owner@example.com");
  // Sign-in counts as available here because servicesOf supplies the fake's client id.
  EXPECT_TRUE(state.gmailSignInAvailable);

  const app::CommandTable commands = app::appCommands(*shell);
  EXPECT_EQ(commands.dispatch("gmail_status", {}).data["account"], "owner@example.com");
  const app::CommandResult failed = commands.dispatch("gmail_connect", {});
  EXPECT_EQ(failed.error, "Sign-in timed out. Please try again.");
  // The failed connect attempt leaves the Gmail mailbox in place.
  EXPECT_TRUE(isGmail());  // a failed attempt keeps the mailbox

  EXPECT_TRUE(commands.dispatch("gmail_disconnect", {}).ok);
  EXPECT_FALSE(isGmail());
  EXPECT_EQ(shell->appState().mailboxKind, "demo");
  EXPECT_FALSE(secrets->values.count(kGoogleSignInSecret));
  // Disconnecting through the command revoked the stored refresh token at the fake and removed the
  // secret.
  EXPECT_THAT(google.revokedTokens(), ElementsAre(fakes::FakeGoogleServer::kRefreshToken));
}

TEST_F(GmailShellTest, ARefusedSignInIsKeptMarkedAndSaysHowToSignInAgain) {
  google.fillMailbox(3);
  const GoogleSignIn stored{fakes::FakeGoogleServer::kRefreshToken, "owner@example.com", "scope"};
  secrets->values[kGoogleSignInSecret] = Json(stored).dump();
  shell = std::make_unique<app::AppShell>(gmailOptions());
  shell->waitForSavedCredentials();
  EXPECT_FALSE(shell->appState().mailboxProblem);
  // The sign-in was accepted at start; from here the fake refuses the refresh token, so the next
  // mailbox request fails.
  google.removeAccess();

  try {
    shell->mailbox()->countEmails({});
    FAIL() << "a refused sign-in must fail the request";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "Google no longer accepts Velmora's sign-in to owner@example.com: it expired or "
                 "was revoked. Sign in to Gmail again: press Connect Gmail in the sidebar, or run "
                 "velmora-cli gmail connect in a terminal.");
  }
  // The shown problem is shorter than the thrown error: it ends after "press Connect Gmail."
  // without the sidebar and terminal hints.
  const std::string shown =
      "Google no longer accepts Velmora's sign-in to owner@example.com: it expired or was "
      "revoked. Sign in to Gmail again: press Connect Gmail.";
  EXPECT_EQ(shell->appState().mailboxProblem, shown);
  EXPECT_EQ(Json(shell->appState())["mailbox"]["problem"], shown);
  const app::CommandTable commands = app::appCommands(*shell);
  const Json status = commands.dispatch("gmail_status", {}).data;
  EXPECT_EQ(status["account"], "owner@example.com");
  EXPECT_EQ(status["needsSignIn"], true);
  // Kept, marked, so another run (or `gmail status`) knows too.
  GoogleSignIn marked = stored;
  marked.needsSignIn = true;
  // The stored record differs from what was saved only by needsSignIn, which the refusal set.
  EXPECT_EQ(parseStoredSignIn(secrets->values[kGoogleSignInSecret]), marked);
  // A fresh shell over the same secrets reports the same problem from the marked record.
  shell = std::make_unique<app::AppShell>(gmailOptions());
  shell->waitForSavedCredentials();
  EXPECT_EQ(shell->appState().mailboxProblem, shown);
}

TEST_F(GmailShellTest, ATrashTurnOnTheAccountIsLoggedWithItsAddressAndUndone) {
  google.fillMailbox(5);
  secrets->values[kGoogleSignInSecret] =
      Json(GoogleSignIn{fakes::FakeGoogleServer::kRefreshToken, "owner@example.com", ""}).dump();
  shell = std::make_unique<app::AppShell>(gmailOptions());
  shell->waitForSavedCredentials();
  const app::CommandTable commands = app::appCommands(*shell);

  showTrashCard();
  // The trash turn asks for two confirmations in turn, and the test approves each as it appears.
  for (int answer = 0; answer < 2; ++answer) {
    waitFor([&](const auto&) { return pendingCard() != nullptr; }, "a confirmation card");
    ASSERT_TRUE(
        commands
            .dispatch("answer_confirmation", {{"itemId", pendingCard()->id}, {"approved", true}})
            .ok);
  }
  shell->controller()->waitUntilIdle();
  for (const char* id : {"m1", "m2", "m3"}) {
    EXPECT_THAT(google.labelsOf(id), ::testing::Contains("TRASH"));
  }
  // Only the first three messages were trashed; m4 keeps only its INBOX label.
  EXPECT_THAT(google.labelsOf("m4"), ElementsAre("INBOX"));

  const std::vector<ActivityEntry> log = shell->activityLog().load();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "trash_emails");
  // The log entry names the Gmail account's address as its mailbox.
  EXPECT_EQ(log[0].mailbox, "owner@example.com");
  EXPECT_EQ(log[0].succeededCount, 3);
  EXPECT_THAT(log[0].emailIds, ElementsAre("m1", "m2", "m3"));

  ASSERT_TRUE(commands.dispatch("undo", {}).ok);
  shell->controller()->waitUntilIdle();
  EXPECT_THAT(google.labelsOf("m1"), ElementsAre("INBOX"));
  // Undo restores each message's own labels, so m3 gets back both INBOX and UNREAD.
  EXPECT_THAT(google.labelsOf("m3"), ::testing::UnorderedElementsAre("INBOX", "UNREAD"));
  EXPECT_EQ(commands.dispatch("activity_log", {}).data["entries"].size(), 2u);
  // Undo adds its own entry after the trash entry rather than removing it.
  EXPECT_EQ(commands.dispatch("activity_log", {}).data["entries"][1]["action"], "undo");
}

}  // namespace
}  // namespace velmora::testing
