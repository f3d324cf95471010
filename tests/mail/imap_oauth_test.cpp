// An OAuth account against a real Dovecot and SMTP sink that check its tokens at a fake identity
// server, as Outlook's servers check them at Microsoft's.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>

#include "base/error.hpp"
#include "base/json.hpp"
#include "mail/imap/imap_mailbox.hpp"
#include "mail/imap/oauth_sasl.hpp"
#include "mail/imap/smtp_submission.hpp"
#include "tests/fakes/cutting_proxy.hpp"
#include "tests/fakes/dovecot_demo_seed.hpp"
#include "tests/fakes/dovecot_server.hpp"
#include "tests/fakes/fake_identity_server.hpp"
#include "tests/fakes/loopback_port.hpp"
#include "tests/fakes/smtp_sink.hpp"

namespace velmora {
namespace {

using fakes::FakeIdentityServer;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::int64_t kFirst = 1765780000;  // 2025-12-15T06:26:40Z

// A sign-in's token client as the mail side meets it: the grant's access token, then a new one
// from the identity server's token endpoint each time a mail server refuses the current one.
class IdentityTokens final : public AccessTokenSource {
 public:
  // Records the starting access and refresh tokens in seen_, so failureOf can later check that no
  // error message contains any of them.
  IdentityTokens(const FakeIdentityServer& server, FakeIdentityServer::Grant grant)
      : client_(server.baseUrl()), address_(server.account().address), grant_(std::move(grant)) {
    seen_.push_back(grant_.accessToken);
    seen_.push_back(grant_.refreshToken);
  }

  // Only hands out the current access token under the lock; a new token comes only from
  // renewedToken.
  std::string accessToken() override {
    std::lock_guard lock(mutex_);
    return grant_.accessToken;
  }

  // Counts every call, even one that returns early, so renewals() tells how many times a mail
  // server refused a token, not how many refresh requests were sent.
  std::string renewedToken(const std::string& refused) override {
    std::lock_guard lock(mutex_);
    ++renewals_;
    // When another caller has already replaced the refused token, the newer one is returned
    // without a request, so two refusals of the same token cause one refresh.
    if (refused != grant_.accessToken) return grant_.accessToken;  // renewed meanwhile
    // A refresh-token grant sent as a public client, with the client id and no secret.
    const auto answer = client_.Post("/common/oauth2/v2.0/token",
                                     httplib::Params{{"client_id", FakeIdentityServer::kClientId},
                                                     {"grant_type", "refresh_token"},
                                                     {"refresh_token", grant_.refreshToken}});
    // No answer, or any status but 200, becomes the sign-in-again sentence, which holds only the
    // address and so none of the tokens.
    if (!answer || answer->status != 200) throw Error(signInAgainSentence(address_));
    const Json tokens = Json::parse(answer->body);
    // Both tokens are replaced, because the endpoint rotates the refresh token; the next renewal
    // must send the new one. at() throws if either field is missing.
    grant_ = {tokens.at("access_token").get<std::string>(),
              tokens.at("refresh_token").get<std::string>()};
    // seen_ grows by two on each successful refresh and keeps the old tokens, so tokensSeen covers
    // every token this source ever held.
    seen_.push_back(grant_.accessToken);
    seen_.push_back(grant_.refreshToken);
    return grant_.accessToken;
  }

  std::string signInAgainSentence(const std::string& account) const override {
    return fmt::format("Sign in to Outlook again to reach {}.", account);
  }

  int renewals() const {
    std::lock_guard lock(mutex_);
    return renewals_;
  }
  // Every token it held, none of which may show anywhere.
  std::vector<std::string> tokensSeen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Mutable so the const accessors can lock too; it guards grant_, seen_ and renewals_ together,
  // so concurrent calls see one consistent grant.
  mutable std::mutex mutex_;
  httplib::Client client_;
  std::string address_;
  FakeIdentityServer::Grant grant_;
  std::vector<std::string> seen_;
  int renewals_ = 0;
};

// Numbered seed messages whose times start at kFirst; the tests below depend on their bodies
// reading "Body N.".
std::vector<fakes::SeedMessage> seedMessages(int count) {
  return fakes::numberedSeedMessages(count, kFirst);
}

class ImapOAuthTest : public ::testing::Test {
 protected:
  static constexpr int kMessages = 3;

  // Starts the servers once for the whole suite. A failure is stored in startError_ instead of
  // being thrown, so each test's SetUp reports it.
  static void SetUpTestSuite() {
    try {
      identity_ = std::make_unique<FakeIdentityServer>();
      dovecot_ = std::make_unique<fakes::DovecotServer>(seedMessages(kMessages), tokenLogIns({}));
    } catch (const std::exception& error) {
      startError_ = error.what();
    }
  }
  // The mail server is stopped before the identity server that it checks tokens against.
  static void TearDownTestSuite() {
    dovecot_.reset();
    identity_.reset();
  }
  void SetUp() override {
    // dovecot_ is null whether the identity server or the mail server failed, so this single check
    // stops every test in both cases.
    ASSERT_TRUE(dovecot_) << "the servers did not start: " << startError_;
    // Each test starts from a new sign-in, so renewals() counts begin at zero.
    tokens_ = signedIn();
  }
  // Clears a refusal that a test may have set, so the shared identity server accepts mail tokens
  // again in the next test.
  void TearDown() override { identity_->refuseMailAccess(false); }

  // Keeps the given options and points the mail server's token check at the shared identity
  // server.
  static fakes::DovecotOptions tokenLogIns(fakes::DovecotOptions options) {
    options.introspectionUrl = identity_->introspectionUrl();
    return options;
  }
  static std::shared_ptr<IdentityTokens> signedIn() {
    return std::make_shared<IdentityTokens>(*identity_, identity_->signIn());
  }
  // Tokens whose access token is past its time, as after an hour asleep.
  static std::shared_ptr<IdentityTokens> signedInAnHourAgo() {
    // Signs in first and then expires, so only tokens issued up to this call are stale; a
    // signedIn() made afterwards stays valid.
    auto tokens = signedIn();
    identity_->expireAccessTokens();
    return tokens;
  }

  // Reaches the given server on loopback and trusts its own certificate. The identity's address
  // serves as both account and IMAP user, and no password is set, so only a token log-in can work.
  static ImapAccount account(const fakes::DovecotServer& dovecot) {
    ImapAccount account;
    account.address = identity_->account().address;
    account.imap.host = "127.0.0.1";
    account.imap.port = dovecot.port();
    account.imap.user = identity_->account().address;
    account.imap.trustedCertificateFile = dovecot.certificatePath().string();
    return account;
  }
  static SmtpSettings smtp(const fakes::SmtpSink& sink) {
    SmtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = sink.port();
    settings.user = identity_->account().address;
    // The sink is built from dovecot_'s certificate and key (see sink), so trusting this file lets
    // TLS to the sink verify.
    settings.trustedCertificateFile = dovecot_->certificatePath().string();
    return settings;
  }
  static fakes::SmtpSink sink(fakes::SmtpSinkOptions options) {
    return fakes::SmtpSink(dovecot_->certificatePath(), dovecot_->keyPath(), std::move(options));
  }

  // The sentence a failure gave, checked to hold none of the tokens.
  template <typename Work>
  static std::string failureOf(Work work, const IdentityTokens& tokens) {
    // Only Error is caught; any other exception propagates. "(no failure)" matches no expected
    // sentence, so a call that wrongly succeeds fails the comparison.
    try {
      work();
    } catch (const Error& error) {
      for (const std::string& token : tokens.tokensSeen()) {
        EXPECT_THAT(error.what(), Not(HasSubstr(token)));
      }
      return error.what();
    }
    return "(no failure)";
  }

  // Inline statics are shared by every test of this fixture and by the derived suite, which fills
  // them in its own SetUpTestSuite.
  static inline std::unique_ptr<FakeIdentityServer> identity_;
  static inline std::unique_ptr<fakes::DovecotServer> dovecot_;
  static inline std::string startError_;
  std::shared_ptr<IdentityTokens> tokens_;
};

// RFC 7628's and Google's documented forms, the user's "," and "=" escaped in the GS2 header.
TEST(OAuthSaslTest, FirstMessagesHaveTheDocumentedForm) {
  // XOAUTH2 has no GS2 header: "user=", a 0x01, "auth=Bearer " and the token, then two 0x01 bytes
  // to close.
  EXPECT_EQ(oauthFirstMessage(OAuthMechanism::xoauth2, "someuser@example.com", "ya29.vF9dft4",
                              "imap.gmail.com", 993),
            std::string("user=someuser@example.com\x01"
                        "auth=Bearer ya29.vF9dft4\x01\x01"));
  // OAUTHBEARER starts with the GS2 header "n,a=<user>,". Host, port and auth follow, each ended
  // by 0x01, and a final extra 0x01 closes the message.
  EXPECT_EQ(oauthFirstMessage(OAuthMechanism::oauthBearer, "user@example.com", "vF9dft4qmT",
                              "server.example.com", 143),
            std::string("n,a=user@example.com,\x01host=server.example.com\x01port=143\x01"
                        "auth=Bearer vF9dft4qmT\x01\x01"));
  EXPECT_THAT(oauthFirstMessage(OAuthMechanism::oauthBearer, "a,b=c@example.com", "t", "h", 1),
              ::testing::StartsWith("n,a=a=2Cb=3Dc@example.com,\x01"));
}

TEST_F(ImapOAuthTest, LogsInWithOAuthBearerWhereOfferedElseXOAuth2AndRenewsARefusedTokenOnce) {
  struct Case {
    const char* name;
    fakes::DovecotOptions options;
    const char* mechanism;
  };
  // The cases vary whether SASL-IR is advertised and which token mechanisms are offered;
  // OAUTHBEARER must win whenever both are offered.
  const Case cases[] = {
      {"both, with SASL-IR", {}, "OAUTHBEARER"},
      {"both, without SASL-IR", {.offersSaslIr = false}, "OAUTHBEARER"},
      {"XOAUTH2, with SASL-IR", {.tokenMechanisms = "xoauth2"}, "XOAUTH2"},
      {"XOAUTH2, without SASL-IR",
       {.offersSaslIr = false, .tokenMechanisms = "xoauth2"},
       "XOAUTH2"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // A server per case, since the options differ; its tokens are still checked at the shared
    // identity server.
    const fakes::DovecotServer dovecot(seedMessages(kMessages), tokenLogIns(each.options));
    // Order matters: stale is expired before fresh signs in, so fresh's access token is still
    // valid.
    const auto stale = signedInAnHourAgo();
    const auto fresh = signedIn();
    // fresh logs in at once, with no renewal. stale is refused, renewed once, and then succeeds.
    EXPECT_EQ(ImapMailbox(account(dovecot), fresh).countEmails({}), kMessages);
    EXPECT_EQ(ImapMailbox(account(dovecot), stale).countEmails({}), kMessages);
    EXPECT_EQ(fresh->renewals(), 0);
    EXPECT_EQ(stale->renewals(), 1);
    // The server records exactly two log-in entries, both with the case's mechanism.
    EXPECT_EQ(dovecot.loginMechanisms(),
              (std::vector<std::string>{each.mechanism, each.mechanism}));
  }
}

// Each case refuses the IMAP log-in and the SMTP one alike, and nothing reaches the sink.
TEST_F(ImapOAuthTest, ALogInThatCannotSucceedIsOneSentenceWithoutATokenAndSendsNothing) {
  // Apart from the shared server, whose growing delay after failed log-ins (Dovecot's auth
  // penalty) would slow the tests after this one.
  const fakes::DovecotServer refusing(seedMessages(kMessages), tokenLogIns({}));
  // Without an introspection URL, this server offers no token mechanism.
  const fakes::DovecotServer passwordsOnly(seedMessages(kMessages));
  // A loopback port from freeLoopbackPort, used as an introspection address that the servers'
  // token check cannot reach.
  const std::string nowhere =
      fmt::format("http://127.0.0.1:{}/introspect", fakes::freeLoopbackPort());
  const fakes::DovecotServer identityUnreachable(seedMessages(kMessages),
                                                 {.introspectionUrl = nowhere});
  // The three sinks pair with the three servers above: tokens checked, passwords only, identity
  // unreachable.
  const fakes::SmtpSink tokenSink = sink({.introspectionUrl = identity_->introspectionUrl()});
  const fakes::SmtpSink passwordsOnlySink = sink({});
  const fakes::SmtpSink identityUnreachableSink = sink({.introspectionUrl = nowhere});
  // The expected sentence for the two refusal cases, taken from the token source itself.
  const std::string signInAgain = tokens_->signInAgainSentence(identity_->account().address);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // References to the locals above, which outlive the loop.
    const fakes::DovecotServer& dovecot;
    const fakes::SmtpSink& sink;
    std::string sentence;
    int renewals;
  };
  // The two refusal cases expect one renewal: the expired token is refused and renewed once, then
  // refused again. A server that cannot check tokens, or takes none, is not a refusal, so it
  // expects none.
  const Case cases[] = {
      {"the mailbox refuses even a renewed token", [] { identity_->refuseMailAccess(true); },
       refusing, tokenSink, signInAgain, 1},
      {"the sign-in was revoked, so renewing is refused", [] { identity_->revokeGrant(); },
       refusing, tokenSink, signInAgain, 1},
      {"the server cannot reach its identity service", [] {}, identityUnreachable,
       identityUnreachableSink,
       "The mail server 127.0.0.1 could not check the sign-in just now; try again in a moment.", 0},
      {"the server takes no token", [] {}, passwordsOnly, passwordsOnlySink,
       "The mail server 127.0.0.1 does not offer a log-in with a sign-in token (OAUTHBEARER or "
       "XOAUTH2), so Velmora could not log in.",
       0},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Separate sources for reading and sending, so each counts its own renewals.
    const auto reading = signedIn();
    const auto sending = signedIn();
    // Expired after both sign-ins, so both start with a refused token; arrange then sets up the
    // case's condition.
    identity_->expireAccessTokens();
    each.arrange();
    ImapMailbox mailbox(account(each.dovecot), reading);
    EXPECT_EQ(failureOf([&] { mailbox.countEmails({}); }, *reading), each.sentence);
    EXPECT_EQ(failureOf(
                  [&] {
                    submitMessage(smtp(each.sink),
                                  {identity_->account().address, {"ana@example.com"}},
                                  "Subject: Not sent\r\n\r\nNo.\r\n", sending.get());
                  },
                  *sending),
              each.sentence);
    EXPECT_EQ(reading->renewals(), each.renewals);
    EXPECT_EQ(sending->renewals(), each.renewals);
    // The failed submission delivered nothing to the sink.
    EXPECT_TRUE(each.sink.received().empty());
    // Reset inside the loop, because TearDown runs only after all cases and the next case expects
    // mail access to be accepted.
    identity_->refuseMailAccess(false);
  }
}

// Outlook ends a session whose token has expired ("* BYE Session invalidated -
// AccessTokenExpired"); the next command finds the connection gone and the mailbox logs in
// again, renewing the token once.
TEST_F(ImapOAuthTest, ATokenThatExpiresBetweenTwoCommandsIsRenewedOnceAndTheWorkCompletes) {
  ImapMailbox mailbox(account(*dovecot_), tokens_);
  MailQuery all;
  all.limit = kMessages;
  const std::vector<EmailRecord> listed = mailbox.searchEmails(all);
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(kMessages));

  // Expiring the token and ending the sessions together forces the next command to reconnect and
  // log in with a renewed token.
  identity_->expireAccessTokens();
  dovecot_->endSessions();
  // With three seeds, the first listed message is the one numbered 2 and the last is the one
  // numbered 0.
  EXPECT_EQ(mailbox.readEmailContent(listed.front().id).bodyText, "Body 2.\n");
  EXPECT_EQ(mailbox.readEmailContent(listed.back().id).bodyText, "Body 0.\n");
  // The second read uses the reconnected session, so the count stays at one.
  EXPECT_EQ(tokens_->renewals(), 1);
}

TEST_F(ImapOAuthTest, SubmitsWithTheOfferedMechanismAndRenewsARefusedTokenOnce) {
  struct Case {
    fakes::SmtpSinkOptions options;
    const char* mechanism;
  };
  // OAUTHBEARER when the sink offers it; with it withheld, the submission must fall back to
  // XOAUTH2.
  const Case cases[] = {
      {{.introspectionUrl = identity_->introspectionUrl()}, "OAUTHBEARER"},
      {{.introspectionUrl = identity_->introspectionUrl(), .withoutMechanisms = {"OAUTHBEARER"}},
       "XOAUTH2"},
  };
  const SmtpEnvelope envelope{identity_->account().address, {"ana@example.com"}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.mechanism);
    const fakes::SmtpSink server = sink(each.options);
    const auto stale = signedInAnHourAgo();
    const auto fresh = signedIn();
    // The fresh token is accepted at once. The stale one is refused, renewed once, and the second
    // message then goes through.
    submitMessage(smtp(server), envelope, "Subject: Fresh\r\n\r\nSent at once.\r\n", fresh.get());
    submitMessage(smtp(server), envelope, "Subject: Stale\r\n\r\nSent after renewal.\r\n",
                  stale.get());
    // Both messages arrive, in order, each logged in with the case's mechanism.
    EXPECT_THAT(server.received(),
                ElementsAre(Field(&fakes::ReceivedMail::mechanism, each.mechanism),
                            Field(&fakes::ReceivedMail::mechanism, each.mechanism)));
    EXPECT_EQ(fresh->renewals(), 0);
    EXPECT_EQ(stale->renewals(), 1);
  }
}

TEST_F(ImapOAuthTest, AnOAuthAccountSendsItsDraftWithATokenAndFilesItInSent) {
  const fakes::SmtpSink server = sink({.introspectionUrl = identity_->introspectionUrl()});
  ImapAccount sending = account(*dovecot_);
  sending.smtp = smtp(server);
  ImapMailbox mailbox(sending, tokens_);
  // createDraft stores the draft in Drafts; sending it must leave it filed in Sent and gone from
  // Drafts.
  mailbox.sendApprovedDraft(mailbox.createDraft({{"bo@example.com"}, "Budget", "Attached."}));
  EXPECT_THAT(server.received(),
              ElementsAre(Field(&fakes::ReceivedMail::mechanism, "OAUTHBEARER")));
  // These are totals on the shared server, so they hold only while no other test of this suite
  // stores into Sent or Drafts.
  EXPECT_EQ(dovecot_->storedCount("Sent"), 1u);
  EXPECT_EQ(dovecot_->storedCount("Drafts"), 0u);
}

// 300 messages reached through a relay that drops the connection in the middle of a Trash move,
// while the token has expired: the mailbox logs in again with a renewed token, finds out which
// messages moved and moves the rest.
class ImapOAuthLostConnectionTest : public ImapOAuthTest {
 protected:
  static constexpr int kMany = 300;

  // Gtest calls this instead of the base's, so this suite gets its own 300-message server with a
  // cutting proxy in front. It shares the base's static members.
  static void SetUpTestSuite() {
    try {
      identity_ = std::make_unique<FakeIdentityServer>();
      dovecot_ = std::make_unique<fakes::DovecotServer>(seedMessages(kMany), tokenLogIns({}));
      proxy_ = std::make_unique<fakes::CuttingProxy>(dovecot_->port());
    } catch (const std::exception& error) {
      startError_ = error.what();
    }
  }
  // The proxy goes first, since it forwards to the mail server that the base teardown then stops.
  static void TearDownTestSuite() {
    proxy_.reset();
    ImapOAuthTest::TearDownTestSuite();
  }

  static inline std::unique_ptr<fakes::CuttingProxy> proxy_;
};

TEST_F(ImapOAuthLostConnectionTest, EveryMessageMovedAndUndoExactWithOneRenewal) {
  ImapAccount relayed = account(*dovecot_);
  // Only the port changes; host and certificate stay the server's, so TLS runs end to end through
  // the proxy.
  relayed.imap.port = proxy_->port();
  ImapMailbox mailbox(relayed, tokens_);
  MailQuery all;
  all.limit = kMany;
  const std::vector<EmailRecord> listed = mailbox.searchEmails(all);
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(kMany));
  std::vector<std::string> ids;
  // Each message's labels are kept so the restore can give them back.
  std::map<std::string, std::vector<std::string>> labels;
  for (const EmailRecord& record : listed) {
    ids.push_back(record.id);
    labels[record.id] = record.labels;
  }

  identity_->expireAccessTokens();
  // The seventh command is a move the server carries out while its answer is lost; the new
  // connection logs in with a renewed token and the move goes on.
  proxy_->cutAfterClientWrites(7);
  // One result per id is required before the results are checked.
  const std::vector<ChangeResult> results = mailbox.moveEmailsToTrash(ids);
  ASSERT_EQ(results.size(), ids.size());
  std::vector<std::string> moved;
  for (const ChangeResult& result : results) {
    EXPECT_TRUE(result.succeeded) << result.emailId << ": " << result.errorMessage.value_or("");
    if (result.succeeded) moved.push_back(result.emailId);
  }
  // Trash holds exactly the number of ids, so no message was left behind or moved twice after the
  // cut.
  EXPECT_EQ(dovecot_->storedCount("Trash"), ids.size());
  // Only the log-in after the cut renewed the token.
  EXPECT_EQ(tokens_->renewals(), 1);

  // The restore runs on the reconnected session; its renewed token is still valid, so the count
  // must stay at one.
  for (const ChangeResult& result : mailbox.restoreEmailsFromTrash(moved, labels)) {
    EXPECT_TRUE(result.succeeded) << result.emailId << ": " << result.errorMessage.value_or("");
  }
  EXPECT_EQ(dovecot_->storedCount("Trash"), 0u);
  EXPECT_EQ(dovecot_->storedCount("INBOX"), ids.size());
  EXPECT_EQ(tokens_->renewals(), 1);
}

}  // namespace
}  // namespace velmora
