// Connecting Outlook through the command table: the Microsoft sign-in through the real loopback
// listener against the fake identity server, a first log-in at a real Dovecot that checks its
// tokens there, one mailbox at a time, and forgetting with a note.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "app/app_commands.hpp"
#include "host/loopback_sign_in_platform.hpp"
#include "tests/app/shell_fixture.hpp"
#include "tests/fakes/dovecot_server.hpp"
#include "tests/fakes/fake_identity_server.hpp"

namespace velmora::testing {
namespace {

using fakes::FakeIdentityServer;
using ::testing::StartsWith;

// The person's browser: follows the authorization page's redirect to the loopback listener.
void visit(const std::string& address) {
  // Splits off the host part and follows a 302 from the authorization page to the loopback
  // listener, as in the Gmail test's browser.
  const std::size_t path = address.find('/', address.find("://") + 3);
  httplib::Client client(address.substr(0, path));
  const auto response = client.Get(address.substr(path));
  if (response && response->status == 302) visit(response->get_header_value("Location"));
}

class OutlookShellTest : public ShellTest {
 protected:
  ~OutlookShellTest() override { shell.reset(); }  // before the browser's visits end

  app::CommandTable startWith(const std::string& clientId) {
    app::AppShellOptions outlook = options();
    // Loading from a path that does not exist, with a lookup that finds nothing, gives default
    // services; the fields the test needs are then set by hand.
    outlook.microsoftServices =
        loadMicrosoftServices("/nonexistent", [](const char*) { return std::nullopt; });
    outlook.microsoftServices.clientId = clientId;
    outlook.microsoftServices.authorityUrl = identity.authorityUrl();
    outlook.microsoftServices.imapHost = "127.0.0.1";
    outlook.microsoftServices.imapPort = static_cast<std::uint64_t>(dovecot.port());
    // The Dovecot's certificate is named so that the IMAP connection to it is accepted.
    outlook.microsoftServices.certificateFile = dovecot.certificatePath().string();
    outlook.googleServices.clientId = "a-google-client";
    outlook.signInPlatform = std::make_shared<host::LoopbackSignInPlatform>(
        std::make_shared<host::PendingOAuthListener>(),
        [this](const std::string& address) { visits.emplace_back([address] { visit(address); }); });
    shell = std::make_unique<app::AppShell>(std::move(outlook));
    shell->waitForSavedCredentials();
    return app::appCommands(*shell);
  }

  FakeIdentityServer identity;
  // Dovecot checks each log-in token at the identity server's introspection address, which is why
  // identity is declared, and so built, before it.
  fakes::DovecotServer dovecot{{}, {.introspectionUrl = identity.introspectionUrl()}};
  std::vector<std::jthread> visits;
};

TEST_F(OutlookShellTest, ConnectingKeepsTheSignInAndDisconnectingForgetsItWithANote) {
  const app::CommandTable commands = startWith(FakeIdentityServer::kClientId);
  const app::CommandResult connected = commands.dispatch("outlook_connect", Json::object());
  ASSERT_TRUE(connected.ok) << connected.error;
  const std::string address = identity.account().address;
  EXPECT_EQ(connected.data["account"], address);
  const std::optional<MicrosoftSignIn> stored = app::loadOutlookSignIn(*secrets);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->emailAddress, address);
  // The refresh token is stored but never returned in the command's answer.
  EXPECT_EQ(connected.data.dump().find(stored->refreshToken), std::string::npos);
  EXPECT_EQ((std::pair{shell->appState().mailboxKind, shell->appState().mailboxAccount}),
            (std::pair{std::string("outlook"), std::optional(address)}));
  // Connecting logged in once already; the mailbox logs in with what was kept.
  EXPECT_EQ(identity.refreshCount(), 1);
  // The Dovecot here is seeded with no messages, so the mailbox counts none.
  EXPECT_EQ(shell->mailbox()->countEmails({}), 0u);

  const app::CommandResult gone = commands.dispatch("outlook_disconnect", Json::object());
  ASSERT_TRUE(gone.ok);
  EXPECT_THAT(gone.data["note"].get<std::string>(),
              StartsWith("Microsoft offers no way for Velmora to revoke its sign-in, so it was "
                         "forgotten on this computer only."));
  // After disconnecting, the answer carries a note and a null account, and nothing is left in the
  // secrets.
  EXPECT_TRUE(gone.data["account"].is_null());
  EXPECT_TRUE(secrets->values.empty());
  EXPECT_EQ(shell->appState().mailboxKind, "demo");
}

TEST_F(OutlookShellTest, EachRefusalHasItsSentenceAndStoresNothing) {
  const std::string gmail = R"({"refreshToken":"r","emailAddress":"owner@example.com"})";
  struct Case {
    const char* what;
    std::string clientId;
    std::function<void()> arrange;
    std::string sentence;
  };
  const Case cases[] = {
      {"no client id", "", [] {}, "Outlook sign-in is not set up on this computer yet."},
      {"declined", FakeIdentityServer::kClientId,
       [this] { identity.setAuthorizationAnswer("deny"); },
       "You declined access, so Outlook was not connected."},
      {"IMAP off for the mailbox", FakeIdentityServer::kClientId,
       [this] {
         // The identity server keeps its state across cases, so this case sets the answer back to
         // approve after the declined case.
         identity.setAuthorizationAnswer("approve");
         identity.refuseMailAccess(true);
       },
       "Microsoft signed you in as " + identity.account().address +
           ", but its mail server does not let Velmora in, so Outlook was not connected. IMAP "
           "may be turned off for the account: turn it on in Outlook on the web (Settings, Mail, "
           "Forwarding and IMAP), or ask the administrator of a work or school account."},
      {"Gmail connected", FakeIdentityServer::kClientId,
       [&] { secrets->values[kGoogleSignInSecret] = gmail; },
       "Disconnect owner@example.com before connecting Outlook."},
  };
  for (const Case& c : cases) {
    // Each case starts from empty secrets and a new shell, and the shell is dropped at the end of
    // the loop.
    secrets->values.clear();
    c.arrange();
    const app::CommandResult refused =
        startWith(c.clientId).dispatch("outlook_connect", Json::object());
    EXPECT_EQ(refused.error, c.sentence) << c.what;
    EXPECT_FALSE(app::loadOutlookSignIn(*secrets)) << c.what;
    shell.reset();
  }
}

TEST_F(OutlookShellTest, WhileOutlookIsConnectedNoOtherAccountIs) {
  const app::CommandTable commands = startWith(FakeIdentityServer::kClientId);
  ASSERT_TRUE(commands.dispatch("outlook_connect", Json::object()).ok);
  // Gmail connect is refused with the Outlook account's address, and IMAP connect with a sentence
  // that names Outlook.
  EXPECT_EQ(commands.dispatch("gmail_connect", Json::object()).error,
            "Disconnect " + identity.account().address + " before connecting Gmail.");
  EXPECT_EQ(commands
                .dispatch("imap_connect", {{"address", "ada@example.org"},
                                           {"imapHost", "127.0.0.1"},
                                           {"imapPort", 993},
                                           {"imapTls", "implicit"},
                                           {"smtpHost", "127.0.0.1"},
                                           {"smtpPort", 465},
                                           {"smtpTls", "implicit"},
                                           {"user", "ada"},
                                           {"password", "secret"}})
                .error,
            "Disconnect Outlook before connecting another account.");
}

}  // namespace
}  // namespace velmora::testing
