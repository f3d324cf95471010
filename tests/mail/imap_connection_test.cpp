#include "mail/imap/imap_connection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/error.hpp"
#include "mail/imap/smtp_submission.hpp"
#include "tests/fakes/child_process.hpp"
#include "tests/fakes/python_server.hpp"

namespace velmora {
namespace {

using ::testing::HasSubstr;

// The hostile server's address and certificate, from its "ready PORT CERTIFICATE" line.
ImapSettings settingsFor(const fakes::PythonServer& server) {
  std::istringstream ready(server.readyLine);
  std::string word;
  ImapSettings settings;
  settings.host = "127.0.0.1";
  settings.user = "anyone";
  settings.password = "anything";
  std::string certificate;
  ready >> word >> settings.port >> certificate;
  settings.trustedCertificateFile = certificate;
  return settings;
}

// A server that logs in and then sends more than any answer may hold gets one sentence, and the
// connection is given up before memory runs out.
TEST(ImapConnectionTest, AServerSendingTooMuchIsRefusedWithOneSentence) {
  const std::pair<const char*, const char*> cases[] = {
      {"line", "sent a line longer than 1 MB, so Velmora closed the connection."},
      {"literal", "sent a literal larger than 64 MB, so Velmora closed the connection."},
      {"reply",
       "sent more than 128 MB in answer to one command, so Velmora closed the connection."},
  };
  for (const auto& [mode, sentence] : cases) {
    fakes::PythonServer server =
        fakes::startPythonServer(VELMORA_HOSTILE_IMAP_SCRIPT, {"--mode", mode});
    const ImapSettings settings = settingsFor(server);
    {
      ImapConnection connection(settings);
      try {
        connection.command("NOOP");
        ADD_FAILURE() << "no error for " << mode;
      } catch (const Error& error) {
        EXPECT_THAT(error.what(), HasSubstr(sentence)) << mode;
      }
      EXPECT_TRUE(connection.broken()) << mode;
    }
    // Closed first: a server still flooding an open connection cannot see its stop signal.
    fakes::stopChild(server.pid);
  }
}

// "* 5 EXISTS" before the go-ahead of a literal is news, not a refusal: the literal goes and
// the connection stays in step.
TEST(ImapConnectionTest, UntaggedLinesBeforeTheGoAheadAreKept) {
  fakes::PythonServer server =
      fakes::startPythonServer(VELMORA_HOSTILE_IMAP_SCRIPT, {"--mode", "untagged"});
  const ImapSettings settings = settingsFor(server);
  ImapConnection connection(settings);
  const ImapReply appended = connection.command("APPEND Drafts {5}\r\nhello");
  EXPECT_TRUE(appended.ok) << appended.text;
  EXPECT_THAT(appended.untagged, ::testing::ElementsAre("* 5 EXISTS", "* 6 EXISTS"));
  EXPECT_TRUE(connection.command("NOOP").ok);
  EXPECT_FALSE(connection.broken());
  fakes::stopChild(server.pid);
}

// Tokens as a script gives them: `current` first, `renewed` when that is refused.
class ScriptedTokens final : public AccessTokenSource {
 public:
  ScriptedTokens(std::string current, std::string renewed)
      : current_(std::move(current)), renewed_(std::move(renewed)) {}
  std::string accessToken() override { return current_; }
  std::string renewedToken(const std::string& refused) override {
    ++renewals;
    EXPECT_EQ(refused, current_);
    return current_ = renewed_;
  }
  int renewals = 0;

 private:
  std::string current_;
  std::string renewed_;
};

// A server without SASL-IR that checks every byte: the first message follows the go-ahead, and a
// refused token's error challenge is acknowledged as its mechanism wants (^A for OAUTHBEARER, an
// empty line for XOAUTH2) before the NO, after which the renewed token logs in on the same
// connection.
TEST(ImapConnectionTest, ATokenLogInAnswersEachGoAheadAsItsMechanismWants) {
  for (const char* mechanisms : {"XOAUTH2,OAUTHBEARER", "XOAUTH2"}) {
    fakes::PythonServer server = fakes::startPythonServer(
        VELMORA_HOSTILE_IMAP_SCRIPT, {"--mode", "oauth", "--mechanisms", mechanisms});
    const auto tokens = std::make_shared<ScriptedTokens>("stale-token", "live-token");
    try {
      ImapConnection connection(settingsFor(server), tokens);
      EXPECT_TRUE(connection.command("NOOP").ok) << mechanisms;
    } catch (const Error& error) {
      ADD_FAILURE() << mechanisms << ": " << error.what();
    }
    EXPECT_EQ(tokens->renewals, 1) << mechanisms;
    fakes::stopChild(server.pid);
  }
}

// A certificate that names its host only in the common name is refused, as browsers refuse it,
// by the IMAP connection and by SMTP submission alike.
TEST(ImapConnectionTest, ACertificateWithoutAnAlternativeNameIsRefused) {
  fakes::PythonServer server = fakes::startPythonServer(
      VELMORA_HOSTILE_IMAP_SCRIPT, {"--mode", "line", "--names", "common-name"});
  std::istringstream ready(server.readyLine);
  std::string word;
  int port = 0;
  std::string certificate;
  ready >> word >> port >> certificate;

  ImapSettings imap;
  imap.host = "localhost";
  imap.port = port;
  imap.user = "anyone";
  imap.password = "anything";
  imap.trustedCertificateFile = certificate;
  try {
    ImapConnection connection(imap);
    connection.command("NOOP");
    ADD_FAILURE() << "the IMAP connection took the certificate";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("showed a certificate that is not trusted"))
        << error.what();
  }

  SmtpSettings smtp;
  smtp.host = "localhost";
  smtp.port = port;
  smtp.tls = SmtpTls::implicit;
  smtp.user = "anyone";
  smtp.password = "anything";
  smtp.trustedCertificateFile = certificate;
  try {
    submitMessage(smtp, {"a@example.com", {"b@example.com"}}, "Subject: x\r\n\r\nx\r\n");
    ADD_FAILURE() << "SMTP submission took the certificate";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("showed a certificate that is not trusted"))
        << error.what();
  }
  fakes::stopChild(server.pid);
}

}  // namespace
}  // namespace velmora
