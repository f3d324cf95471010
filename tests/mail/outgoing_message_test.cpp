/*
 * Tests how a draft becomes a MIME message and a submission, reading the results back with the
 * IMAP parsers. The checks cover display names, control bytes, line length, body encoding and Bcc
 * removal. The helpers split on CRLF and take the headers up to the first blank line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.hpp"
#include "mail/imap/imap_message.hpp"
#include "mail/message/address_header.hpp"
#include "mail/message/base64.hpp"
#include "mail/message/outgoing_message.hpp"

namespace velmora {
namespace {

using ::testing::ElementsAreArray;

// A fixed instant, so the Date header does not vary between runs.
const time::Instant kNow = *time::parseIso("2026-12-15T09:30:00.000Z");

std::vector<std::string> lines(std::string_view block) {
  return text::split(block, "\r\n");
}

std::string headerBlock(const std::string& message) {
  // Without a blank line, find gives npos and the whole text counts as headers.
  return message.substr(0, message.find("\r\n\r\n"));
}

// A header made from what a mail API shows reaches the server as the mailboxes it showed.
TEST(OutgoingMessageTest, AddressHeadersKeepEachDisplayNameWithItsAddress) {
  struct Case {
    std::string decoded;
    std::vector<std::string> addresses;
  };
  // The cases cover an unquoted name with a comma and non-ASCII letters, a quoted name with a
  // comma, a semicolon in a name after a bare address, and a plain address.
  const Case cases[] = {
      {"Müller, Zoë <zoe2@example.de>", {"zoe2@example.de"}},
      {"\"Smith, J.\" <j@example.org>, Ann Lee <ann@example.org>",
       {"j@example.org", "ann@example.org"}},
      {"bob@example.com, O'Brien; Team <team@example.com>",
       {"bob@example.com", "team@example.com"}},
      {"plain@example.com", {"plain@example.com"}},
  };
  for (const Case& c : cases) {
    MimeDraft draft{.from = "me@example.com",
                    .to = addressHeaderFromDecoded(c.decoded),
                    .subject = "Hi",
                    .bodyText = "Hello"};
    const std::string message = buildMimeMessage(draft, kNow);
    // Recipients must be exactly the addresses; commas and semicolons inside names must not split
    // them.
    EXPECT_THAT(imapSubmission(message).recipients, ElementsAreArray(c.addresses)) << c.decoded;
    // Every header line must be 7-bit, so non-ASCII names reach the server encoded.
    for (const std::string& line : lines(headerBlock(message))) {
      EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) {
        return static_cast<unsigned char>(ch) < 0x80;
      })) << line;
    }
  }
  // The display name survives whole, commas and all.
  EXPECT_EQ(
      imapOriginalHeaders("From: " + addressHeaderFromDecoded("Müller, Zoë <zoe2@example.de>"))
          .from,
      addressHeaderFromDecoded("Müller, Zoë <zoe2@example.de>"));
  EXPECT_EQ(imapSummary("From: " + addressHeaderFromDecoded("Müller, Zoë <zoe2@example.de>"), {})
                .from.name,
            "Müller, Zoë");
}

// A value carrying control bytes (a NUL, an escape sequence, DEL, a line break) puts none of them
// into the header: each is a space, so no value cuts a header short, adds one or hides bytes in
// one. A TAB is white space and stays.
TEST(OutgoingMessageTest, ControlBytesInHeaderValuesBecomeSpaces) {
  // Each pair is the raw value and what a reader sees after decoding. Each control byte becomes
  // one space, so CR LF gives two spaces and 0x01 with ESC gives two.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("Hi\0there", 8), "Hi there"},
      {"Hi\x01\x1b[31mthere", "Hi  [31mthere"},
      {"Hi\x7fthere", "Hi there"},
      {"Hi\r\nBcc: boss@example.org", "Hi  Bcc: boss@example.org"},
      {"Hi\tthere", "Hi\tthere"},
  };
  for (const auto& [value, expected] : cases) {
    const MimeDraft draft{.from = addressHeaderFromDecoded(value + " <me@example.com>"),
                          .to = addressHeaderFromDecoded(value + " <ann@example.org>"),
                          .subject = value,
                          .bodyText = "Hello",
                          .inReplyTo = "<" + value + "@example.org>",
                          .references = "<" + value + "@example.org>"};
    const std::string message = buildMimeMessage(draft, kNow);
    const std::string head = headerBlock(message);
    std::vector<std::string> names;
    for (const std::string& line : lines(head)) {
      EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
      })) << line;
      // Lines starting with a space or a tab are folded continuations, not new header names.
      if (!line.starts_with(' ') && !line.starts_with('\t'))
        names.push_back(line.substr(0, line.find(':')));
    }
    // Exactly these headers, in this order, so the "Bcc:" in the subject never became a header.
    EXPECT_THAT(names,
                ElementsAreArray({"From", "To", "Subject", "Date", "In-Reply-To", "References",
                                  "MIME-Version", "Content-Type", "Content-Transfer-Encoding"}))
        << head;
    // Only the To address is a recipient; the text after the line break in the name adds none.
    EXPECT_THAT(imapSubmission(message).recipients, ElementsAreArray({"ann@example.org"}));
    const EmailRecord read = imapSummary(head, {});
    EXPECT_EQ(read.subject, expected);
    EXPECT_EQ(read.from.name, expected);
    EXPECT_EQ(read.from.address, "me@example.com");
  }
  // A reply's To taken from a display name with control bytes: spaces there too, not encoded.
  EXPECT_EQ(imapOriginalHeaders("From: \"Ana\x01\x1b[2J\" <ana@example.org>\r\n").from,
            addressHeaderFromDecoded("Ana  [2J <ana@example.org>"));
}

TEST(OutgoingMessageTest, SubjectsBodiesAndReferencesKeepTheLineRules) {
  // A long subject with non-ASCII letters and an emoji, which must be encoded and folded yet
  // decode back whole.
  const std::string subject =
      "Überweisung für die Rechnung Nr. 2026-114 — bitte bis Freitag prüfen 😀 und bestätigen";
  std::string references;
  // Forty references make a header too long for one line, so it must fold.
  for (int i = 0; i < 40; ++i) references += "<message-" + std::to_string(i) + "@example.com> ";
  const MimeDraft draft{.from = "me@example.com",
                        .to = "ann@example.org",
                        .subject = subject,
                        .bodyText = "Line one\nLine two\r\nLine three\n",
                        .references = references};
  const std::string message = buildMimeMessage(draft, kNow);
  for (const std::string& line : lines(headerBlock(message))) {
    // 78 is the line length that RFC 5322 recommends.
    EXPECT_LE(line.size(), 78u) << line;
  }
  const std::string head = headerBlock(message);
  EXPECT_EQ(imapSummary(head, {}).subject, subject);
  EXPECT_EQ(
      imapOriginalHeaders(head).references.find("<message-39@example.com>") != std::string::npos,
      true);
  // The body is base64, so the line breaks are stripped before decoding. The expected text shows
  // bare LF endings turned into CRLF.
  std::string encoded = message.substr(message.find("\r\n\r\n") + 4);
  std::erase(encoded, '\r');
  std::erase(encoded, '\n');
  EXPECT_EQ(base64::decodeUrl(encoded), "Line one\r\nLine two\r\nLine three\r\n");
}

// However a draft written elsewhere spells or ends its Bcc line, its recipients get the
// message and nobody sees the header.
TEST(OutgoingMessageTest, SubmissionTakesOutEveryBccAndSendsCrlf) {
  // The same draft four ways: with CRLF, with bare LF, with a space before the colon, and with an
  // uppercase name whose value is on a folded line.
  const std::string cases[] = {
      "From: me@example.com\r\nTo: ann@example.org\r\nBcc: boss@example.org\r\nSubject: "
      "Hi\r\n\r\nBody\r\n",
      "From: me@example.com\nTo: ann@example.org\nBcc: boss@example.org\nSubject: Hi\n\nBody\n",
      "From: me@example.com\r\nTo: ann@example.org\r\nBcc : boss@example.org\r\nSubject: "
      "Hi\r\n\r\nBody\r\n",
      "From: me@example.com\r\nTo: ann@example.org\r\nBCC:\r\n boss@example.org\r\nSubject: "
      "Hi\r\n\r\nBody\r\n",
  };
  for (const std::string& draft : cases) {
    const Submission submission = imapSubmission(draft);
    EXPECT_THAT(submission.recipients, ElementsAreArray({"ann@example.org", "boss@example.org"}))
        << draft;
    // No "bcc" in any case anywhere in what is sent, and no Bcc address either.
    EXPECT_EQ(text::toLower(submission.message).find("bcc"), std::string::npos) << draft;
    EXPECT_EQ(submission.message.find("boss@"), std::string::npos) << draft;
    // Every LF follows a CR, so the bare-LF draft is sent with CRLF.
    for (std::size_t at = submission.message.find('\n'); at != std::string::npos;
         at = submission.message.find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && submission.message[at - 1] == '\r') << submission.message;
    }
    // The body still follows the blank line after the headers are rewritten.
    EXPECT_NE(submission.message.find("\r\n\r\nBody\r\n"), std::string::npos) << draft;
  }
}

}  // namespace
}  // namespace velmora
