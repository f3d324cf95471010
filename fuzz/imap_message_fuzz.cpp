// A message as the IMAP mailbox reads and sends it: the header block and body start of a list row,
// the whole message's text and attachment names, a reply's headers and the reply built from them,
// and the submission without its Bcc. The text is valid UTF-8, the reply's header lines carry no
// control byte but TAB and their CRLF ends, and the submission keeps no Bcc header.
#include <cstdlib>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "fuzz/fuzz_input.hpp"
#include "mail/imap/imap_message.hpp"
#include "mail/message/outgoing_message.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Control bytes in a header block only as CRLF line ends, or a TAB.
bool onlyLineEndsAndTabs(std::string_view head) {
  for (std::size_t i = 0; i < head.size(); ++i) {
    const auto byte = static_cast<unsigned char>(head[i]);
    const bool lineEnd = (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n') ||
                         (head[i] == '\n' && i > 0 && head[i - 1] == '\r');
    if (((byte < 0x20 && head[i] != '\t') || byte == 0x7F) && !lineEnd) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string message(velmora::fuzz::bytesOf(data, size));
  const std::size_t blank = message.find("\r\n\r\n");
  const std::string header = message.substr(0, blank);
  const std::string body = blank == std::string::npos ? "" : message.substr(blank + 4);

  const velmora::EmailRecord record = velmora::imapSummary(header, {body, size > 4096});
  require(velmora::utf8::isValid(record.subject) && velmora::utf8::isValid(record.snippet));
  const velmora::EmailContent content = velmora::imapContent("1@INBOX", message);
  require(velmora::utf8::isValid(content.bodyText));
  for (const std::string& name : content.attachmentNames) require(velmora::utf8::isValid(name));
  const velmora::MimeDraft reply =
      velmora::replyDraft("me@example.org", velmora::imapOriginalHeaders(header), body);
  const std::string replyMessage = velmora::buildMimeMessage(reply, velmora::time::Instant{});
  require(onlyLineEndsAndTabs(replyMessage.substr(0, replyMessage.find("\r\n\r\n"))));
  velmora::imapPartText(header, body);

  const velmora::Submission submission = velmora::imapSubmission(message);
  const std::string sent = velmora::text::toLower(submission.message);
  const std::size_t end = sent.find("\r\n\r\n");
  require(sent.substr(0, end).find("\nbcc:") == std::string::npos && !sent.starts_with("bcc:"));
  return 0;
}
