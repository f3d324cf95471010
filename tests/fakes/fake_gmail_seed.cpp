/*
 * Turns each demo sample, built at its position against `now`, into a FakeGmailMessage. It copies
 * the record's ids, subject, snippet, labels, body and attachment names, and always uses the demo
 * owner as the recipient.
 */
#include "tests/fakes/fake_gmail_seed.hpp"

#include <string>

#include "mail/demo/demo_data.hpp"
#include "mail/demo/demo_message.hpp"

namespace velmora::fakes {
namespace {

// The demo's names hold no commas or quotes, so none needs quoting.
std::string headerAddress(const EmailAddress& address) {
  // A missing or empty name gives the bare address, and any other name gives "Name <address>".
  if (!address.name || address.name->empty()) return address.address;
  return *address.name + " <" + address.address + ">";
}

}  // namespace

std::vector<FakeGmailMessage> demoMailboxMessages(time::Instant now) {
  const std::vector<DemoSample> samples = demoSamples();
  std::vector<FakeGmailMessage> messages;
  messages.reserve(samples.size());
  for (std::size_t position = 0; position < samples.size(); ++position) {
    const DemoMessage demo = buildDemoMessage(samples[position], position, now);
    FakeGmailMessage message;
    message.id = demo.record.id;
    message.threadId = demo.record.threadId;
    message.from = headerAddress(demo.record.from);
    message.to = std::string(kDemoOwnerAddress);
    message.subject = demo.record.subject;
    message.snippet = demo.record.snippet;
    // internalDate takes the raw tick count of receivedAt's clock, with no conversion to a fixed
    // unit here.
    message.internalDate = demo.receivedAt.time_since_epoch().count();
    message.labelIds = demo.record.labels;
    message.plainBody = demo.body;
    message.attachmentNames = demo.attachmentNames;
    messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace velmora::fakes
