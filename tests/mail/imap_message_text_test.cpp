// What a message read over IMAP says, against a real Dovecot holding the project's own corpus of
// real-shaped messages (tests/fixtures/messages, each with the text Python's email package finds
// in it) and one message too large to fetch whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "mail/imap/imap_mailbox.hpp"
#include "mail/message/prepare_message_text.hpp"
#include "tests/fakes/dovecot_server.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::int64_t kReceived = 1768000000;

std::string fileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The corpus's message names ("delivery_report"), each filed in a folder of that name.
std::vector<std::string> corpusNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(VELMORA_MESSAGE_CORPUS)) {
    if (entry.path().extension() == ".eml") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A message of about 60 MB: a short text and a 50 MB attachment, over the 64 MB a single fetch
// may bring.
std::string largeMessage() {
  std::string message =
      "From: Archive <archive@example.com>\r\nTo: me@example.org\r\nSubject: Full backup\r\n"
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"big\"\r\n\r\n"
      "--big\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
      "The backup of the shared drive is attached.\r\n"
      "--big\r\nContent-Type: application/octet-stream; name=\"drive.tar\"\r\n"
      "Content-Disposition: attachment; filename=\"drive.tar\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string line = std::string(76, 'A') + "\r\n";
  for (std::size_t bytes = 0; bytes < (50u << 20) * 4 / 3; bytes += 76) message += line;
  return message + "--big--\r\n";
}

std::vector<fakes::SeedMessage> seedMessages() {
  std::vector<fakes::SeedMessage> seeds;
  for (const std::string& name : corpusNames()) {
    seeds.push_back({name, fileText(fs::path(VELMORA_MESSAGE_CORPUS) / (name + ".eml")), kReceived,
                     false, false});
  }
  seeds.push_back({"Large", largeMessage(), kReceived, false, false});
  return seeds;
}

// White space runs as one space, and a NUL as white space: what a reader sees of the text.
std::string visible(std::string_view text) {
  std::string result;
  for (const char c : text) {
    const bool space = c == '\0' || std::isspace(static_cast<unsigned char>(c));
    if (!space) result += c;
    if (space && !result.empty() && result.back() != ' ') result += ' ';
  }
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

class ImapMessageTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      server_ = std::make_unique<fakes::DovecotServer>(seedMessages());
    } catch (const std::exception& error) {
      startError_ = error.what();
    }
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_) << "Dovecot did not start: " << startError_;
    ImapAccount account;
    account.address = "me@example.org";
    account.imap.host = "127.0.0.1";
    account.imap.port = server_->port();
    account.imap.user = fakes::DovecotServer::kUser;
    account.imap.password = fakes::DovecotServer::kPassword;
    account.imap.trustedCertificateFile = server_->certificatePath().string();
    mailbox_ = std::make_unique<ImapMailbox>(account);
  }

  // The one message in the folder, as a list shows it.
  EmailRecord only(const std::string& folder, std::optional<bool> hasAttachment = std::nullopt) {
    MailQuery query;
    query.label = folder;
    query.hasAttachment = hasAttachment;
    query.limit = 5;
    const std::vector<EmailRecord> found = mailbox_->searchEmails(query);
    if (found.size() != 1) throw std::runtime_error(folder + ": not exactly one message");
    return found.front();
  }

  static inline std::unique_ptr<fakes::DovecotServer> server_;
  static inline std::string startError_;
  std::unique_ptr<ImapMailbox> mailbox_;
};

TEST_F(ImapMessageTextTest, EveryCorpusPreviewHoldsTheTextAStandardReaderFinds) {
  const std::vector<std::string> names = corpusNames();
  ASSERT_GE(names.size(), 9u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string expected =
        visible(fileText(fs::path(VELMORA_MESSAGE_CORPUS) / (name + ".expected.txt")));
    ASSERT_FALSE(expected.empty());
    const EmailContent content = mailbox_->readEmailContent(only(name).id);
    // As the preview and the model read it, with room for the whole of the longest message.
    EXPECT_THAT(visible(prepareMessageText(content.bodyText, 100000)), HasSubstr(expected));
  }
}

TEST_F(ImapMessageTextTest, AttachmentsAreNamedFromTheStructureAndFoundByTheSameRule) {
  const EmailRecord scan = only("content_type_name_only");
  EXPECT_THAT(mailbox_->readEmailContent(scan.id).attachmentNames, ElementsAre("scan-0042.pdf"));
  EXPECT_EQ(only("content_type_name_only", true).id, scan.id);
  EXPECT_THROW(only("content_type_name_only", false), std::runtime_error);

  // A text file sent alone is the body and still a file.
  EXPECT_THAT(mailbox_->readEmailContent(only("named_text_only").id).attachmentNames,
              ElementsAre("site-notes.txt", "north-wall.jpg"));
  EXPECT_THROW(only("text_without_subtype", true), std::runtime_error);
}

TEST_F(ImapMessageTextTest, StoredNulBytesReadAsSpacesAndANullSenderKeepsItsName) {
  const EmailRecord bounce = only("null_bytes_bounce");
  EXPECT_EQ(bounce.subject, "Delivery failure");
  EXPECT_EQ(bounce.from.name, "MAILER DAEMON");
  EXPECT_EQ(bounce.from.address, "");
  EXPECT_EQ(mailbox_->readEmailContent(bounce.id).bodyText,
            "Your message could not be delivered.\n");
}

TEST_F(ImapMessageTextTest, AMessageTooLargeToFetchWholeIsReadFromItsTextPart) {
  const EmailRecord backup = only("Large");
  EXPECT_EQ(backup.snippet, "The backup of the shared drive is attached.");
  const EmailContent content = mailbox_->readEmailContent(backup.id);
  EXPECT_EQ(content.bodyText, "The backup of the shared drive is attached.");
  EXPECT_THAT(content.attachmentNames, ElementsAre("drive.tar"));
}

}  // namespace
}  // namespace velmora
