/*
 * Turns the demo mailbox's samples into SeedMessage values for the IMAP fake. Each sample goes
 * through buildDemoMessage at its position, and rfc822 then builds a plain-text MIME message from
 * it, with a base64 body and encoded-word headers. numberedSeedMessages makes simple unread inbox
 * messages instead, with internal dates one second apart.
 */
#include "tests/fakes/dovecot_demo_seed.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "mail/demo/demo_data.hpp"
#include "mail/demo/demo_message.hpp"
#include "mail/message/base64.hpp"

namespace velmora::fakes {
namespace {

// A header text, as an encoded word when it is not plain ASCII.
std::string headerText(const std::string& value) {
  // If every byte is under 0x80, the value goes into the header unchanged. Any other byte, such as
  // one from a multi-byte UTF-8 character, turns the whole value into one base64 encoded word.
  const bool ascii =
      std::all_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x80; });
  return ascii ? value : "=?UTF-8?B?" + base64::encode(value) + "?=";
}

// Base64 in lines of 76 characters, as MIME asks.
std::string base64Lines(const std::string& bytes) {
  const std::string encoded = base64::encode(bytes);
  std::string lines;
  // Example: 200 encoded characters give lines of 76, 76 and 48 characters, each ending in CRLF.
  // An empty body gives no lines at all.
  for (std::size_t start = 0; start < encoded.size(); start += 76) {
    lines += encoded.substr(start, 76) + "\r\n";
  }
  return lines;
}

// The To header is always the demo owner's address, and the Message-ID is the record's id under a
// fixed test domain. A sender without a name gets an empty name before the address.
std::string rfc822(const DemoMessage& demo) {
  const EmailRecord& record = demo.record;
  return fmt::format(
      "From: {} <{}>\r\nTo: {}\r\nSubject: {}\r\nMessage-ID: <{}@demo.velmora.test>\r\n"
      "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n{}",
      headerText(record.from.name.value_or("")), record.from.address, kDemoOwnerAddress,
      headerText(record.subject), record.id, base64Lines(demo.body));
}

}  // namespace

std::vector<SeedMessage> demoSeedMessages(time::Instant now) {
  const std::vector<DemoSample> samples = demoSamples();
  std::vector<SeedMessage> messages;
  for (std::size_t position = 0; position < samples.size(); ++position) {
    const DemoMessage demo = buildDemoMessage(samples[position], position, now);
    // Internal dates are whole seconds, so duration_cast drops any fraction of receivedAt.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(demo.receivedAt.time_since_epoch());
    // A read record becomes \Seen, and either of the two labels named here makes it \Flagged.
    messages.push_back({"INBOX", rfc822(demo), seconds.count(), !demo.record.isUnread,
                        hasLabel(demo.record, "IMPORTANT") || hasLabel(demo.record, "STARRED")});
  }
  return messages;
}

std::vector<SeedMessage> numberedSeedMessages(int count, std::int64_t firstReceived) {
  std::vector<SeedMessage> messages;
  for (int i = 0; i < count; ++i) {
    messages.push_back({"INBOX",
                        fmt::format("From: s{0}@example.com\r\nSubject: Message {0}\r\n"
                                    "Message-ID: <m{0}@example.com>\r\n\r\nBody {0}.\r\n",
                                    i),
                        firstReceived + i, false, false});
  }
  return messages;
}

}  // namespace velmora::fakes
