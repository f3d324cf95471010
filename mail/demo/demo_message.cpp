/*
 * Turns a DemoSample into a DemoMessage: demoReceivedAt times it back from a shared now,
 * demoSnippet makes the short preview, and buildDemoMessage fills the ids, addresses, labels and
 * lower-cased search keys. The DemoMailbox constructor sorts by demoReceivedAt and builds with the
 * same position and now, so both agree on each time.
 */
#include "mail/demo/demo_message.hpp"

#include <chrono>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "mail/model/sender_matches.hpp"

namespace velmora {
namespace {

constexpr std::size_t kSnippetCharacters = 120;
// One day in milliseconds.
constexpr std::chrono::milliseconds kDay{86'400'000};
constexpr std::chrono::milliseconds kSpacing{137'000};

}  // namespace

std::string demoSnippet(std::string_view body) {
  const std::string valid = utf8::sanitize(body);
  std::string snippet;
  std::size_t characters = 0;
  bool inWhitespace = false;
  // Counts decoded characters, not bytes, and a run of white space as one: "a \n b" gives "a b",
  // three characters.
  for (std::size_t offset = 0; offset < valid.size() && characters < kSnippetCharacters;) {
    const std::size_t start = offset;
    if (text::isJsWhitespace(utf8::decodeAt(valid, offset))) {
      // Later white space of a run adds nothing and does not count; decodeAt has already moved
      // offset past it.
      if (inWhitespace) continue;
      inWhitespace = true;
      snippet += ' ';
    } else {
      inWhitespace = false;
      snippet.append(valid, start, offset - start);
    }
    ++characters;
  }
  return snippet;
}

time::Instant demoReceivedAt(const DemoSample& sample, std::size_t position, time::Instant now) {
  // daysAgo 2 at position 3 gives now minus two days minus 411 seconds.
  return now - sample.daysAgo * kDay - static_cast<long>(position) * kSpacing;
}

DemoMessage buildDemoMessage(const DemoSample& sample, std::size_t position, time::Instant now) {
  DemoMessage message;
  const std::string index = std::to_string(position);
  EmailRecord& record = message.record;
  record.id = "demo-" + index;
  record.threadId = "demo-thread-" + index;
  record.from = {sample.senderName, sample.senderAddress};
  record.to = {EmailAddress{std::nullopt, std::string(kDemoOwnerAddress)}};
  record.subject = sample.subject;
  record.snippet = demoSnippet(sample.body);
  message.receivedAt = demoReceivedAt(sample, position, now);
  record.receivedAt = time::formatIso(message.receivedAt);
  record.isUnread = !sample.isRead;
  record.labels = {"INBOX"};
  if (record.isUnread) record.labels.push_back("UNREAD");
  // Labels are INBOX, then UNREAD for an unread sample, then the sample's extras in order.
  record.labels.insert(record.labels.end(), sample.extraLabels.begin(), sample.extraLabels.end());
  message.body = sample.body;
  message.loweredSender = loweredSenderText(record.from);
  message.loweredAddress = text::toLower(record.from.address);
  message.loweredSubject = text::toLower(record.subject);
  // The search text holds the snippet, not the body, so words past the first 120 characters are
  // not searched.
  message.loweredSearchText = text::toLower(record.subject + " " + record.snippet + " " +
                                            sample.senderName + " " + sample.senderAddress);
  return message;
}

}  // namespace velmora
