// A message as the IMAP mailbox reads and sends it: the header block and body start of a list row,
// the whole message's text and attachment names, a reply's headers, and the submission without
// its Bcc. The text is valid UTF-8 and the submission keeps no Bcc header.
#include <cstdlib>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "fuzz/fuzz_input.hpp"
#include "mail/imap/imap_message.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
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
  velmora::imapOriginalHeaders(header);
  velmora::imapPartText(header, body);

  const velmora::Submission submission = velmora::imapSubmission(message);
  const std::string sent = velmora::text::toLower(submission.message);
  const std::size_t end = sent.find("\r\n\r\n");
  require(sent.substr(0, end).find("\nbcc:") == std::string::npos && !sent.starts_with("bcc:"));
  return 0;
}
