/*
 * Turns a MailQuery into a filter over demo messages. The constructor lower-cases each text
 * needle, the sender list and the label once, and parses the time bounds. matches then only
 * compares those values against the message's already lower-cased fields. A DemoQuery is built
 * once per query and tested against each message; matches changes neither the query nor the
 * message.
 */
#include "mail/demo/demo_query.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velmora {
namespace {

std::optional<std::string> lowered(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return text::toLower(*text);
}

}  // namespace

// Trash is searched only when the requested label is TRASH in any case; the test upper-cases a
// copy, while label_ keeps the lower-cased form.
DemoQuery::DemoQuery(const MailQuery& query)
    : includesTrash_(query.label && text::toUpper(*query.label) == "TRASH"),
      subject_(lowered(query.subjectContains)),
      text_(lowered(query.text)),
      isUnread_(query.isUnread),
      label_(lowered(query.label)),
      needsAttachment_(query.hasAttachment.value_or(false)),
      needsReply_(query.needsReply.value_or(false)) {
  // The sender needle goes to SenderMatcher as given; matches hands it the message's lower-cased
  // sender.
  if (query.fromContains) from_.emplace(*query.fromContains);
  if (query.fromAnyOf) {
    fromAnyOf_.emplace();
    for (const std::string& address : *query.fromAnyOf) {
      fromAnyOf_->push_back(text::toLower(address));
    }
  }
  // A search for "Drafts" therefore meets the label DRAFT, whose lower-cased form is "draft"; an
  // unset label_ never equals "drafts".
  if (label_ == "drafts") label_ = "draft";
  if (query.receivedAfter) receivedAfter_ = time::parseIso(*query.receivedAfter);
  if (query.receivedBefore) receivedBefore_ = time::parseIso(*query.receivedBefore);
}

// Every test must hold, so their order only decides the cost: first what the message itself
// holds, then one text each, and the label list last.
bool DemoQuery::matches(const DemoMessage& message) const {
  const EmailRecord& record = message.record;
  // An unset isUnread_ lets both read and unread messages through.
  if (isUnread_ && record.isUnread != *isUnread_) return false;
  if (receivedAfter_ && message.receivedAt < *receivedAfter_) return false;
  if (receivedBefore_ && message.receivedAt > *receivedBefore_) return false;
  if (needsAttachment_ && message.attachmentNames.empty()) return false;
  if (from_ && !from_->matchesLowered(message.loweredSender)) return false;
  if (fromAnyOf_ && std::find(fromAnyOf_->begin(), fromAnyOf_->end(), message.loweredAddress) ==
                        fromAnyOf_->end()) {
    return false;
  }
  if (subject_ && message.loweredSubject.find(*subject_) == std::string::npos) return false;
  if (text_ && message.loweredSearchText.find(*text_) == std::string::npos) return false;
  // Unless the query names TRASH, trashed messages are hidden, even when another label is asked
  // for.
  if (!includesTrash_ && hasLabel(record, "TRASH")) return false;
  if (label_ &&
      std::none_of(record.labels.begin(), record.labels.end(),
                   [&](const std::string& label) { return text::toLower(label) == *label_; })) {
    return false;
  }
  // needsReply_ only excludes messages already labelled REPLIED; it adds no other test.
  if (needsReply_ && hasLabel(record, "REPLIED")) return false;
  return true;
}

}  // namespace velmora
