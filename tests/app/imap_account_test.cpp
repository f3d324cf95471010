// The IMAP account setting: its stored record, the provider table, and connecting through the
// command table against a real Dovecot.
#include <gtest/gtest.h>

#include "app/app_commands.hpp"
#include "app/imap_account_record.hpp"
#include "app/mail_server_presets.hpp"
#include "core/execution/activity_log.hpp"
#include "tests/app/shell_fixture.hpp"
#include "tests/fakes/dovecot_demo_seed.hpp"
#include "tests/fakes/dovecot_server.hpp"

namespace velmora::testing {
namespace {

using app::ImapAccountRecord;

// A full record reads back field by field, and a record turned into Json and read again gives the
// same record.
TEST(ImapAccountRecordTest, StoredRecordsAreReadLeniently) {
  const Json full = Json::parse(R"({"address": "ada@example.org", "imapHost": "imap.example.org",
      "imapPort": 143, "imapTls": "startTls", "smtpHost": "smtp.example.org", "smtpPort": 587,
      "smtpTls": "startTls", "user": "ada", "trustedCertificateFile": "/etc/ada.pem"})");
  const ImapAccountRecord expected{
      "ada@example.org",
      {"imap.example.org", 143, "startTls", "smtp.example.org", 587, "startTls"},
      "ada",
      "/etc/ada.pem"};
  EXPECT_EQ(app::imapAccountRecordFromJson(full), expected);
  EXPECT_EQ(app::imapAccountRecordFromJson(Json(expected)), expected) << "a saved record loads";

  Json odd = full;
  // A port out of range or given as a string falls back to the default for its server: 993 for
  // IMAP, 465 for SMTP.
  odd["imapPort"] = 70000;
  odd["smtpPort"] = "587";
  // An unknown or null TLS mode becomes "implicit", so no record reads as unencrypted.
  odd["imapTls"] = "off";
  odd["smtpTls"] = nullptr;
  odd.erase("trustedCertificateFile");
  const std::optional<ImapAccountRecord> defaulted = app::imapAccountRecordFromJson(odd);
  ASSERT_TRUE(defaulted);
  EXPECT_EQ(defaulted->servers.imapPort, 993);
  EXPECT_EQ(defaulted->servers.smtpPort, 465);
  EXPECT_EQ(defaulted->servers.imapTls, "implicit") << "TLS is never off";
  EXPECT_EQ(defaulted->servers.smtpTls, "implicit");
  // A missing certificate file reads as no file, not as an empty path.
  EXPECT_FALSE(defaulted->trustedCertificateFile);

  for (const char* required : {"address", "imapHost", "smtpHost", "user"}) {
    Json missing = full;
    // Each required field is emptied in turn; an empty value rejects the whole record just as a
    // non-object document does.
    missing[required] = "";
    EXPECT_FALSE(app::imapAccountRecordFromJson(missing)) << required;
  }
  EXPECT_FALSE(app::imapAccountRecordFromJson(Json::array()));
}

TEST(ImapAccountRecordTest, AFieldThatIsNotValidGetsItsSentence) {
  // The record passes the check, so each case below breaks exactly one field.
  const ImapAccountRecord valid{
      "ada@example.org",
      {"imap.example.org", 993, "implicit", "smtp.example.org", 465, "implicit"},
      "ada@example.org",
      std::nullopt};
  EXPECT_NO_THROW(app::checkImapAccountRecord(valid));
  const std::vector<std::pair<std::function<void(ImapAccountRecord&)>, std::string>> cases = {
      {[](auto& r) { r.address = "ada"; },
       "Enter the account's email address, like name@example.com."},
      {[](auto& r) { r.servers.imapHost = ""; }, "Enter the IMAP server's name."},
      {[](auto& r) { r.servers.smtpHost = "smtp.example.org/x"; },
       "\"smtp.example.org/x\" is not a server name; use one like mail.example.com."},
      {[](auto& r) { r.servers.imapPort = 0; }, "The IMAP port must be a number from 1 to 65535."},
      {[](auto& r) { r.servers.smtpTls = "none"; },
       "The SMTP connection must be secured with TLS, from the start or through STARTTLS."},
      {[](auto& r) { r.user = "ada\r\nA1 LOGOUT"; },
       "Enter the user name for the mail servers (often the email address)."},
      {[](auto& r) { r.address = "ada@Live.com"; },
       "Outlook.com accounts sign in with Microsoft and refuse passwords: press Connect Outlook in "
       "the sidebar, or run velmora-cli outlook connect in a terminal."},
  };
  for (const auto& [change, sentence] : cases) {
    ImapAccountRecord record = valid;
    change(record);
    // ADD_FAILURE, not FAIL, so a wrongly accepted case is reported while the other cases still
    // run.
    try {
      app::checkImapAccountRecord(record);
      ADD_FAILURE() << "accepted: " << sentence;
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), sentence);
    }
  }
}

TEST(MailServerPresetsTest, ServersComeFromTheAddressDomain) {
  struct Case {
    const char* address;
    const char* imapHost;
    const char* smtpHost;
    int smtpPort;
    const char* smtpTls;
  };
  for (const Case& c :
       {Case{"Ada@FastMail.com", "imap.fastmail.com", "smtp.fastmail.com", 465, "implicit"},
        Case{"ada@posteo.de", "posteo.de", "posteo.de", 587, "startTls"},
        Case{"ada@hotmail.com", "outlook.office365.com", "smtp-mail.outlook.com", 587,
             "startTls"}}) {
    const std::optional<app::MailServerPreset> preset = app::presetForAddress(c.address);
    ASSERT_TRUE(preset) << c.address;
    EXPECT_EQ(preset->servers.imapHost, c.imapHost);
    EXPECT_EQ(preset->servers.imapPort, 993);
    EXPECT_EQ(preset->servers.smtpHost, c.smtpHost);
    EXPECT_EQ(preset->servers.smtpPort, c.smtpPort);
    EXPECT_EQ(preset->servers.smtpTls, c.smtpTls);
  }
  for (const char* unknown :
       {"ada@example.org", "fastmail.com", "ada@mail.fastmail.com", "", "ada@onmicrosoft.com"}) {
    EXPECT_FALSE(app::presetForAddress(unknown)) << unknown;
  }
}

// What "Connect another account" says about a provider with a sign-in of its own; one that
// refuses passwords fills in no servers.
TEST_F(ShellTest, TheProviderTableSaysWhereASignInOfTheProvidersOwnIsTheWay) {
  const std::string microsoft =
      " accounts sign in with Microsoft and refuse passwords: press Connect Outlook in the "
      "sidebar, or run velmora-cli outlook connect in a terminal.";
  const Json gmail = {{"imapHost", "imap.gmail.com"}, {"imapPort", 993}, {"imapTls", "implicit"},
                      {"smtpHost", "smtp.gmail.com"}, {"smtpPort", 465}, {"smtpTls", "implicit"},
                      {"provider", "Gmail"}};
  // Microsoft domains give a null preset with a note, a Gmail domain gives servers and a note, and
  // an ordinary provider gives servers with a null note.
  const std::pair<const char*, Json> cases[] = {
      {"ada@outlook.com", {{"preset", nullptr}, {"note", "Outlook.com" + microsoft}}},
      {"ada@MSN.com", {{"preset", nullptr}, {"note", "Outlook.com" + microsoft}}},
      {"ada@contoso.onmicrosoft.com", {{"preset", nullptr}, {"note", "Microsoft 365" + microsoft}}},
      {"ada@googlemail.com",
       {{"preset", gmail},
        {"note",
         "Servers filled in for Gmail. Use an app password here, or Connect Gmail to sign in with "
         "Google instead."}}},
      {"ada@fastmail.com",
       {{"preset",
         {{"imapHost", "imap.fastmail.com"},
          {"imapPort", 993},
          {"imapTls", "implicit"},
          {"smtpHost", "smtp.fastmail.com"},
          {"smtpPort", 465},
          {"smtpTls", "implicit"},
          {"provider", "Fastmail"}}},
        {"note", nullptr}}},
  };
  const app::CommandTable commands = app::appCommands(start());
  for (const auto& [address, shown] : cases) {
    EXPECT_EQ(commands.dispatch("imap_presets", {{"address", address}}).data, shown) << address;
  }
}

// A shell and a Dovecot holding the demo messages.
class ImapShellTest : public ShellTest {
 protected:
  // The demo messages are dated from the current clock time, so the seeded mailbox is recent at
  // each run.
  ImapShellTest() : dovecot(fakes::demoSeedMessages(time::SystemClock().now())) {}
  // The shell's connection goes before the server does.
  ~ImapShellTest() override { shell.reset(); }

  Json connectArguments(const std::string& password) const {
    // The IMAP port is the Dovecot's own port; the user is the server's account, so only the
    // password decides the log-in.
    return {{"address", "owner@example.org"},
            {"imapHost", "127.0.0.1"},
            {"imapPort", dovecot.port()},
            {"imapTls", "implicit"},
            {"smtpHost", "127.0.0.1"},
            {"smtpPort", 465},
            {"smtpTls", "implicit"},
            {"user", fakes::DovecotServer::kUser},
            {"password", password}};
  }

  app::AppShell& startTrusting() {
    app::AppShellOptions trusting = options();
    // Only this start passes the Dovecot's certificate; plain start() does not, which gives the
    // untrusted-certificate refusal in the first test.
    trusting.imapCertificate = dovecot.certificatePath().string();
    shell = std::make_unique<app::AppShell>(std::move(trusting));
    shell->waitForSavedCredentials();
    return *shell;
  }

  std::string storedPreferences() const {
    const std::optional<std::string> stored = preferences->get(app::kImapAccountKey);
    // An empty string stands for no stored account, which the tests compare against.
    return stored.value_or("");
  }

  // Approves every card of the running turn, each line ticked, until the turn has ended.
  void approveUntilIdle(const app::CommandTable& commands) {
    // Waits for the turn to start first, since otherwise the loop below could see an idle
    // controller and end at once.
    waitFor([](const auto& s) { return s.controller->busy; }, "the turn to start");
    // The loop polls every 5 ms and fails once 60 s have passed with the turn still busy.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shell->snapshot().controller->busy) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the turn did not end";
      if (const ChatItem* card = pendingCard()) {
        Json lines = Json::array();
        // Every line of the card is passed as included, so approval covers all emails the card
        // offered.
        for (const ConfirmationItem& line : card->card->emails) lines.push_back(line.id);
        ASSERT_TRUE(
            commands
                .dispatch("answer_confirmation",
                          {{"itemId", card->id}, {"approved", true}, {"includedEmailIds", lines}})
                .ok);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  fakes::DovecotServer dovecot;
};

TEST_F(ImapShellTest, ARefusedLogInOrAnUntrustedCertificateStoresNothing) {
  start();
  const app::CommandTable untrusting = app::appCommands(*shell);
  const app::CommandResult untrusted =
      untrusting.dispatch("imap_connect", connectArguments(fakes::DovecotServer::kPassword));
  // The command fails on the certificate before any log-in is tried.
  EXPECT_FALSE(untrusted.ok);
  EXPECT_NE(untrusted.error.find("showed a certificate that is not trusted"), std::string::npos)
      << untrusted.error;
  // The untrusting shell is dropped before a new one is started over the same secrets and
  // preferences.
  shell.reset();

  startTrusting();
  const app::CommandTable commands = app::appCommands(*shell);
  const app::CommandResult refused =
      commands.dispatch("imap_connect", connectArguments("wrong-password"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error,
            "The mail server 127.0.0.1 refused the log-in for velmora; check the user name and "
            "the (app) password.");
  // The refused log-in left no password in the secrets and no account in the preferences.
  EXPECT_TRUE(secrets->values.empty());
  EXPECT_EQ(storedPreferences(), "");
  EXPECT_EQ(shell->appState().mailboxKind, "demo");
}

TEST_F(ImapShellTest, ConnectingStoresThePasswordApartAndTheConversationRunsOnTheAccount) {
  startTrusting();
  const app::CommandTable commands = app::appCommands(*shell);
  const app::CommandResult connected =
      commands.dispatch("imap_connect", connectArguments(fakes::DovecotServer::kPassword));
  ASSERT_TRUE(connected.ok) << connected.error;
  EXPECT_EQ(connected.data["account"]["address"], "owner@example.org");
  // The password appears in neither the command's answer nor the preferences; it is kept only in
  // the secret store under "imap.password".
  EXPECT_EQ(connected.data.dump().find(fakes::DovecotServer::kPassword), std::string::npos);
  EXPECT_EQ(secrets->values.at("imap.password"), fakes::DovecotServer::kPassword);
  EXPECT_NE(storedPreferences().find("owner@example.org"), std::string::npos);
  EXPECT_EQ(storedPreferences().find(fakes::DovecotServer::kPassword), std::string::npos);
  EXPECT_EQ(shell->appState().mailboxKind, "imap");
  EXPECT_EQ(shell->appState().mailboxAccount, "owner@example.org");
  // Connecting started one new conversation.
  EXPECT_EQ(shell->snapshot().app->restartCount, 1) << "a new conversation";

  // A new start finds the account again, and a change on it is logged with its address.
  shell.reset();
  startTrusting();
  ASSERT_EQ(shell->appState().mailboxKind, "imap");
  const std::size_t inbox = dovecot.storedCount("INBOX");
  // The scripted model reply plans one archive step over a query limited to one email.
  model.addChatReply({.content = Json::parse(R"({"summaryForUser": "I'll archive it.", "steps": [
      {"type": "archive_emails", "stepId": "s1",
       "target": {"kind": "query", "query": {"limit": 1}}}]})")});
  ASSERT_TRUE(shell->controller()->send("archive the newest email"));
  const app::CommandTable restarted = app::appCommands(*shell);
  approveUntilIdle(restarted);
  // Archiving removed exactly one message from the server's INBOX.
  EXPECT_EQ(dovecot.storedCount("INBOX"), inbox - 1);
  const std::vector<ActivityEntry> log = shell->activityLog().load();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].mailbox, "owner@example.org");
  EXPECT_EQ(log[0].provider, "imap");

  ASSERT_TRUE(restarted.dispatch("imap_disconnect", Json::object()).ok);
  EXPECT_TRUE(secrets->values.empty());
  EXPECT_EQ(storedPreferences(), "");
  EXPECT_EQ(shell->appState().mailboxKind, "demo");
  // After disconnecting, the status reports a null account.
  EXPECT_EQ(restarted.dispatch("imap_status", Json::object()).data["account"], Json());
}

}  // namespace
}  // namespace velmora::testing
