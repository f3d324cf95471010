/*
 * Keeps the sample messages in memory, newest first, and answers the MailProvider calls from them.
 * The constructor builds messages_ and positionById_ once; later calls change only the labels and
 * read flag of those records, never their order or ids. Searches and counts go through
 * forEachMatch, which walks messages_ front to back and stops when the visitor asks. Each public
 * method takes mutex_ once and then calls private helpers that expect it held; std::mutex is not
 * recursive, so a helper must never call a public method. Drafts saved here live in drafts_ and
 * move to sentDrafts_ when sent.
 */
#include "mail/demo/demo_mailbox.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "base/collation.hpp"
#include "base/error.hpp"
#include "base/text.hpp"
#include "mail/demo/demo_query.hpp"
#include "mail/model/system_labels.hpp"

namespace velmora {
namespace {

// countEmails stops here: the visitor returns false when count reaches 10,000, so a count never
// exceeds 10,000.
constexpr std::size_t kCountCap = 10'000;

// Erases every entry exactly equal to label, case as written; a record without it is unchanged.
void removeLabel(EmailRecord& record, std::string_view label) {
  std::erase(record.labels, label);
}

// The failed result changeEach records for an id with no message; the other ids of the call are
// still changed.
ChangeResult notFound(const std::string& emailId) {
  return {emailId, false, "email not found"};
}

}  // namespace

DemoMailbox::DemoMailbox(const time::Clock& clock) : DemoMailbox(clock, demoSamples()) {}

DemoMailbox::DemoMailbox(const time::Clock& clock, const std::vector<DemoSample>& samples) {
  // The clock is read once, so every sample is timed from the same now for both the sort and the
  // build.
  const time::Instant now = clock.now();
  // Times never change, so the messages are kept newest first (equal times in sample order)
  // and built in that order: a search then reads memory front to back and stops at its limit.
  std::vector<std::size_t> newestFirst(samples.size());
  std::iota(newestFirst.begin(), newestFirst.end(), 0);
  // Sorting indexes rather than samples keeps each sample's original index, which still names the
  // message.
  std::stable_sort(newestFirst.begin(), newestFirst.end(), [&](std::size_t a, std::size_t b) {
    return demoReceivedAt(samples[a], a, now) > demoReceivedAt(samples[b], b, now);
  });
  messages_.reserve(samples.size());
  for (const std::size_t position : newestFirst) {
    // The message gets its original sample index, so its id is demo-<sample index> while
    // positionById_ holds where it sits in messages_: sample 5 placed first has id demo-5 at
    // position 0.
    messages_.push_back(buildDemoMessage(samples[position], position, now));
    positionById_.emplace(messages_.back().record.id, messages_.size() - 1);
  }
}

std::string DemoMailbox::providerName() const {
  return "gmail";
}

void DemoMailbox::forEachMatch(const MailQuery& query,
                               const std::function<bool(const DemoMessage&)>& visit) const {
  const DemoQuery prepared(query);
  for (const DemoMessage& message : messages_) {
    // Stops at the first false from visit, so a search or count reads only as far as it needs.
    if (prepared.matches(message) && !visit(message)) return;
  }
}

std::vector<EmailRecord> DemoMailbox::searchEmails(const MailQuery& query) {
  return searchEmailsFrom(query, 0);
}

std::vector<EmailRecord> DemoMailbox::searchEmailsFrom(const MailQuery& query, std::size_t skip) {
  const std::lock_guard lock(mutex_);
  // limit counts matches from the first one, skipped ones included, so it marks where the page
  // ends rather than its size; a negative limit becomes 0 and no limit means every message.
  const std::size_t limit = query.limit
                                ? static_cast<std::size_t>(std::max<std::int64_t>(*query.limit, 0))
                                : messages_.size();
  std::vector<EmailRecord> found;
  // Nothing to return when the page would end at or before where it starts, e.g. limit 10 with
  // skip 10.
  if (limit <= skip) return found;
  std::size_t matched = 0;
  // With limit 20 and skip 10: matches 1 to 10 are dropped, matches 11 to 20 are copied, and the
  // twentieth makes matched 20, which stops the walk with 10 records.
  forEachMatch(query, [&](const DemoMessage& message) {
    if (matched++ >= skip) found.push_back(message.record);
    return matched < limit;
  });
  return found;
}

std::size_t DemoMailbox::countEmails(const MailQuery& query) {
  const std::lock_guard lock(mutex_);
  std::size_t count = 0;
  forEachMatch(query, [&](const DemoMessage&) { return ++count < kCountCap; });
  return count;
}

EmailContent DemoMailbox::readEmailContent(const std::string& emailId) {
  const std::lock_guard lock(mutex_);
  EmailContent content{emailId, "", {}};
  // An unknown id is not an error: the content comes back with an empty body and no attachment
  // names.
  const auto found = positionById_.find(emailId);
  if (found == positionById_.end()) return content;
  const DemoMessage& message = messages_[found->second];
  content.bodyText = message.body.empty() ? message.record.snippet : message.body;
  content.attachmentNames = message.attachmentNames;
  return content;
}

void DemoMailbox::createLabel(const std::string& name) {
  const std::lock_guard lock(mutex_);
  // The set drops exact repeats only, so Work and work are kept as two created labels.
  createdLabels_.insert(name);
}

// Expects mutex_ held. A label stays listed while any message carries it, created or not; repeats
// are removed by exact text, so names differing only in case are both listed.
std::vector<std::string> DemoMailbox::labelNames() const {
  std::unordered_set<std::string> seen(createdLabels_.begin(), createdLabels_.end());
  for (const DemoMessage& message : messages_) {
    seen.insert(message.record.labels.begin(), message.record.labels.end());
  }
  std::vector<std::string> names;
  for (const std::string& label : seen) {
    if (!isSystemLabel(label)) names.push_back(label);
  }
  text::sortLocaleAware(names);
  return names;
}

// Expects mutex_ held. A message carrying Work and work counts once under work; a name no message
// carries gets 0, and names differing only in case get the same count.
std::map<std::string, std::size_t> DemoMailbox::labelSizes() const {
  // Each message counts once for every label it carries, compared ignoring case.
  std::unordered_map<std::string, std::size_t> messagesByLoweredLabel;
  for (const DemoMessage& message : messages_) {
    std::unordered_set<std::string> lowered;
    for (const std::string& label : message.record.labels) lowered.insert(text::toLower(label));
    for (const std::string& label : lowered) ++messagesByLoweredLabel[label];
  }
  std::map<std::string, std::size_t> sizes;
  for (const std::string& name : labelNames()) {
    const auto found = messagesByLoweredLabel.find(text::toLower(name));
    sizes[name] = found == messagesByLoweredLabel.end() ? 0 : found->second;
  }
  return sizes;
}

std::vector<std::string> DemoMailbox::listLabelNames() {
  const std::lock_guard lock(mutex_);
  return labelNames();
}

std::map<std::string, std::size_t> DemoMailbox::listLabelSizes() {
  const std::lock_guard lock(mutex_);
  return labelSizes();
}

void DemoMailbox::deleteEmptyLabel(const std::string& name) {
  const std::lock_guard lock(mutex_);
  // The trimmed name is matched ignoring case, so " work " finds Work; the first match in sorted
  // order is the one checked.
  const std::string_view wanted = text::trim(name);
  const std::vector<std::string> names = labelNames();
  const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& existing) {
    return text::equalsIgnoreCase(existing, wanted);
  });
  if (found == names.end()) throw Error("There is no label called \"" + name + "\".");
  const std::map<std::string, std::size_t> sizes = labelSizes();
  const auto size = sizes.find(*found);
  const std::size_t count = size == sizes.end() ? 0 : size->second;
  if (count > 0) {
    throw Error("The label \"" + *found + "\" still has " + std::to_string(count) + " email" +
                (count == 1 ? "" : "s") + ", so it was not deleted.");
  }
  // The count is 0 here, so no message carries the label in any case and only createdLabels_ can
  // hold it; every created spelling equal ignoring case is removed, e.g. both Work and WORK.
  std::erase_if(createdLabels_,
                [&](const std::string& label) { return text::equalsIgnoreCase(label, *found); });
}

// Expects mutex_ held. One result per id in input order; an id listed twice is changed twice.
std::vector<ChangeResult> DemoMailbox::changeEach(const std::vector<std::string>& emailIds,
                                                  const std::function<void(EmailRecord&)>& change) {
  std::vector<ChangeResult> results;
  results.reserve(emailIds.size());
  for (const std::string& emailId : emailIds) {
    const auto found = positionById_.find(emailId);
    if (found == positionById_.end()) {
      results.push_back(notFound(emailId));
      continue;
    }
    change(messages_[found->second].record);
    results.push_back({emailId, true, std::nullopt});
  }
  return results;
}

std::vector<ChangeResult> DemoMailbox::moveEmailsToLabel(const std::vector<std::string>& emailIds,
                                                         const std::string& label) {
  const std::lock_guard lock(mutex_);
  // The label is created even when no id is found, so it stays listed after all its messages leave
  // it.
  createdLabels_.insert(label);
  return changeEach(emailIds, [&](EmailRecord& record) {
    // The message leaves the inbox but keeps its other labels.
    removeLabel(record, "INBOX");
    // A message moved twice to the same label carries it once.
    if (!hasLabel(record, label)) record.labels.push_back(label);
  });
}

std::vector<ChangeResult> DemoMailbox::putEmailsBack(
    const std::vector<std::string>& emailIds, const std::optional<std::string>& label,
    const std::map<std::string, std::vector<std::string>>& formerLabels) {
  const std::lock_guard lock(mutex_);
  return changeEach(emailIds, [&](EmailRecord& record) {
    const auto former = formerLabels.find(record.id);
    // Without its former labels a message goes back to the inbox without the label.
    const auto had = [&](const std::string& name) {
      if (former == formerLabels.end()) return name == "INBOX";
      return std::any_of(
          former->second.begin(), former->second.end(),
          [&](const std::string& each) { return text::equalsIgnoreCase(each, name); });
    };
    // The label is removed only when the message did not have it before, compared ignoring case.
    if (label && !had(*label)) {
      std::erase_if(record.labels, [&](const std::string& existing) {
        return text::equalsIgnoreCase(existing, *label);
      });
    }
    // Only INBOX goes back, and first in the list: former labels {INBOX, Work} with label Project
    // remove Project and put INBOX in front.
    if (had("INBOX") && !hasLabel(record, "INBOX")) {
      record.labels.insert(record.labels.begin(), "INBOX");
    }
  });
}

std::vector<ChangeResult> DemoMailbox::archiveEmails(const std::vector<std::string>& emailIds) {
  const std::lock_guard lock(mutex_);
  // Only INBOX is removed; UNREAD and every other label stay.
  return changeEach(emailIds, [](EmailRecord& record) { removeLabel(record, "INBOX"); });
}

std::vector<ChangeResult> DemoMailbox::setReadState(const std::vector<std::string>& emailIds,
                                                    bool read) {
  const std::lock_guard lock(mutex_);
  return changeEach(emailIds, [&](EmailRecord& record) {
    // isUnread and the UNREAD label are kept in step; marking unread twice adds no second UNREAD.
    record.isUnread = !read;
    if (read) {
      removeLabel(record, "UNREAD");
    } else if (!hasLabel(record, "UNREAD")) {
      record.labels.push_back("UNREAD");
    }
  });
}

std::vector<ChangeResult> DemoMailbox::moveEmailsToTrash(const std::vector<std::string>& emailIds) {
  const std::lock_guard lock(mutex_);
  // Every other label is dropped, so a later restore depends on the labels the caller saved before
  // this.
  return changeEach(emailIds, [](EmailRecord& record) { record.labels = {"TRASH"}; });
}

std::vector<ChangeResult> DemoMailbox::restoreEmailsFromTrash(
    const std::vector<std::string>& emailIds,
    const std::map<std::string, std::vector<std::string>>& savedLabels) {
  const std::lock_guard lock(mutex_);
  return changeEach(emailIds, [&](EmailRecord& record) {
    const auto saved = savedLabels.find(record.id);
    // An id with no saved entry comes back with no labels at all, not even INBOX.
    record.labels = saved == savedLabels.end() ? std::vector<std::string>{} : saved->second;
    // TRASH is removed in case the saved list held it.
    removeLabel(record, "TRASH");
  });
}

std::string DemoMailbox::storeDraft(std::variant<NewDraftRequest, ReplyDraftRequest> request) {
  const std::lock_guard lock(mutex_);
  // The counter is raised before use, so the first id is draft-1.
  const std::string draftId = "draft-" + std::to_string(++draftsStored_);
  drafts_.push_back({draftId, std::move(request)});
  return draftId;
}

std::string DemoMailbox::createDraft(const NewDraftRequest& request) {
  return storeDraft(request);
}

std::string DemoMailbox::createDraftReply(const ReplyDraftRequest& request) {
  return storeDraft(request);
}

std::map<std::string, std::string> DemoMailbox::findDraftIds(
    const std::vector<std::string>& emailIds) {
  const std::lock_guard lock(mutex_);
  const std::unordered_set<std::string> wanted(emailIds.begin(), emailIds.end());
  std::map<std::string, std::string> draftIds;
  // Ids that are unknown or carry no DRAFT label are left out, and an id listed twice yields one
  // entry.
  for (const DemoMessage& message : messages_) {
    const EmailRecord& record = message.record;
    if (wanted.contains(record.id) && hasLabel(record, "DRAFT")) {
      // This id form is what sendMailboxDraft takes apart again.
      draftIds[record.id] = "mailbox-draft-" + record.id;
    }
  }
  return draftIds;
}

// Sending uses the draft up, as Gmail and IMAP servers do: a draft saved here is gone, a draft
// that was in the mailbox becomes a sent message. A second send finds nothing.
void DemoMailbox::sendApprovedDraft(const std::string& draftId) {
  const std::lock_guard lock(mutex_);
  // Drafts saved here are tried first; only an id not among them is tried as a mailbox draft.
  const auto saved = std::find_if(drafts_.begin(), drafts_.end(),
                                  [&](const DemoDraft& draft) { return draft.draftId == draftId; });
  if (saved != drafts_.end()) {
    // Moved into sentDrafts_ before the erase, which would destroy the draft the iterator points
    // at.
    sentDrafts_.push_back(std::move(*saved));
    drafts_.erase(saved);
  } else if (!sendMailboxDraft(draftId)) {
    throw Error("This draft is gone: it was already sent or deleted.");
  }
  // Reached for both kinds of draft; a throw above leaves sentDraftIds_ unchanged.
  sentDraftIds_.push_back(draftId);
}

bool DemoMailbox::sendMailboxDraft(const std::string& draftId) {
  constexpr std::string_view kPrefix = "mailbox-draft-";
  // An id without the prefix, such as draft-3 after it was sent, is not a mailbox draft.
  if (!draftId.starts_with(kPrefix)) return false;
  const auto position = positionById_.find(draftId.substr(kPrefix.size()));
  if (position == positionById_.end()) return false;
  EmailRecord& record = messages_[position->second].record;
  // A message already sent has lost DRAFT, so a second send returns false here.
  if (!hasLabel(record, "DRAFT")) return false;
  std::erase(record.labels, "DRAFT");
  record.labels.push_back("SENT");
  return true;
}

std::vector<DemoDraft> DemoMailbox::drafts() const {
  const std::lock_guard lock(mutex_);
  // A copy taken under the lock, so the caller can read it while the mailbox changes.
  return drafts_;
}

std::vector<DemoDraft> DemoMailbox::sentDrafts() const {
  const std::lock_guard lock(mutex_);
  return sentDrafts_;
}

std::vector<std::string> DemoMailbox::sentDraftIds() const {
  const std::lock_guard lock(mutex_);
  return sentDraftIds_;
}

}  // namespace velmora
