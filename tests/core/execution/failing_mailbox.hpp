/*
 * Wraps a DemoMailbox as a MailProvider whose change calls are refused for chosen ids. Reads,
 * counts, label calls and draft calls go straight to the inner mailbox. Each change call first
 * strips the failing ids, delegates the rest, and then merges a refusal back in for each stripped
 * id, in the caller's order. readEmailContent throws for ids in a second set. The inner mailbox is
 * shared, so changes made through the wrapper are visible through the DemoMailbox directly.
 */
#pragma once

#include <memory>
#include <set>

#include "base/error.hpp"
#include "mail/demo/demo_mailbox.hpp"

namespace velmora::testing {

// A demo mailbox whose change operations fail for chosen ids, and whose reading fails for
// others, as a real service can.
class FailingMailbox final : public MailProvider {
 public:
  // unreadableIds is optional and defaults to none, so reads fail only when a test asks for it.
  FailingMailbox(std::shared_ptr<DemoMailbox> inner, std::set<std::string> failingIds,
                 std::set<std::string> unreadableIds = {})
      : inner_(std::move(inner)),
        failing_(std::move(failingIds)),
        unreadable_(std::move(unreadableIds)) {}

  std::string providerName() const override { return inner_->providerName(); }
  std::string trashRetention() const override { return inner_->trashRetention(); }
  // Searches and counts are not filtered, so failing ids are still found and targeted by plans.
  std::vector<EmailRecord> searchEmails(const MailQuery& q) override {
    return inner_->searchEmails(q);
  }
  std::vector<EmailRecord> searchEmailsFrom(const MailQuery& q, std::size_t skip) override {
    return inner_->searchEmailsFrom(q, skip);
  }
  std::size_t countEmails(const MailQuery& q) override { return inner_->countEmails(q); }
  EmailContent readEmailContent(const std::string& id) override {
    // Throws before the inner mailbox is reached, so no read happens for these ids.
    if (unreadable_.contains(id)) throw Error("The connection to the mail server was lost.");
    return inner_->readEmailContent(id);
  }
  void createLabel(const std::string& name) override { inner_->createLabel(name); }
  std::vector<std::string> listLabelNames() override { return inner_->listLabelNames(); }
  std::map<std::string, std::size_t> listLabelSizes() override { return inner_->listLabelSizes(); }
  void deleteEmptyLabel(const std::string& name) override { inner_->deleteEmptyLabel(name); }
  std::vector<ChangeResult> moveEmailsToLabel(const std::vector<std::string>& ids,
                                              const std::string& label) override {
    // The same pattern holds for every change call below: failing ids never reach the inner
    // mailbox.
    return merge(ids, inner_->moveEmailsToLabel(passing(ids), label));
  }
  std::vector<ChangeResult> putEmailsBack(
      const std::vector<std::string>& ids, const std::optional<std::string>& label,
      const std::map<std::string, std::vector<std::string>>& former) override {
    // Only the id list is filtered; the label and the former-labels map pass through unchanged.
    return merge(ids, inner_->putEmailsBack(passing(ids), label, former));
  }
  std::vector<ChangeResult> archiveEmails(const std::vector<std::string>& ids) override {
    return merge(ids, inner_->archiveEmails(passing(ids)));
  }
  std::vector<ChangeResult> setReadState(const std::vector<std::string>& ids, bool read) override {
    return merge(ids, inner_->setReadState(passing(ids), read));
  }
  std::vector<ChangeResult> moveEmailsToTrash(const std::vector<std::string>& ids) override {
    return merge(ids, inner_->moveEmailsToTrash(passing(ids)));
  }
  std::vector<ChangeResult> restoreEmailsFromTrash(
      const std::vector<std::string>& ids,
      const std::map<std::string, std::vector<std::string>>& saved) override {
    // The saved map passes through unchanged; only the ids are filtered.
    return merge(ids, inner_->restoreEmailsFromTrash(passing(ids), saved));
  }
  std::string createDraft(const NewDraftRequest& r) override { return inner_->createDraft(r); }
  std::string createDraftReply(const ReplyDraftRequest& r) override {
    return inner_->createDraftReply(r);
  }
  std::map<std::string, std::string> findDraftIds(const std::vector<std::string>& ids) override {
    return inner_->findDraftIds(ids);
  }
  // Draft creation, lookup and sending are never refused.
  void sendApprovedDraft(const std::string& id) override { inner_->sendApprovedDraft(id); }

 private:
  // Keeps the caller's order and drops failing ids; for example, ids a, b, c with b failing gives
  // a, c.
  std::vector<std::string> passing(const std::vector<std::string>& ids) const {
    std::vector<std::string> kept;
    for (const std::string& id : ids) {
      if (!failing_.contains(id)) kept.push_back(id);
    }
    return kept;
  }
  // Walks the caller's ids: each failing id gets a refusal, and each other id takes the next inner
  // result in turn. This presumes the inner list has one result per passed id, in order. For ids
  // a, b, c with b failing and inner results ra, rc, the output is ra, refusal for b, rc. If the
  // inner list runs short, the remaining passing ids get no entry.
  std::vector<ChangeResult> merge(const std::vector<std::string>& ids,
                                  const std::vector<ChangeResult>& passed) const {
    std::vector<ChangeResult> results;
    auto next = passed.begin();
    for (const std::string& id : ids) {
      if (failing_.contains(id)) {
        // Marked as not succeeded, with a fixed reason that the executor's audit note quotes.
        results.push_back({id, false, "The mail service refused this change."});
      } else if (next != passed.end()) {
        results.push_back(*next++);
      }
    }
    return results;
  }

  // Shared with the fixture, so both see one set of messages.
  std::shared_ptr<DemoMailbox> inner_;
  std::set<std::string> failing_;
  std::set<std::string> unreadable_;
};

}  // namespace velmora::testing
