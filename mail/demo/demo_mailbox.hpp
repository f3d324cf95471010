#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/time.hpp"
#include "mail/demo/demo_data.hpp"
#include "mail/demo/demo_message.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {

// A draft saved in the demo mailbox. It never becomes a message: no search finds it.
struct DemoDraft {
  std::string draftId;
  std::variant<NewDraftRequest, ReplyDraftRequest> request;
};

// An in-memory mailbox of sample messages, used whenever no Google account is connected.
// Nothing leaves the process: drafts stay in memory and sending only records the draft id
// (and uses the draft up).
// Every operation takes one lock, so calls from several threads are safe.
class DemoMailbox final : public MailProvider {
 public:
  // The built-in samples, timed back from clock.now(), read once here.
  explicit DemoMailbox(const time::Clock& clock);
  // Other samples through the same code (the benchmarks run a generated set).
  DemoMailbox(const time::Clock& clock, const std::vector<DemoSample>& samples);

  std::string providerName() const override;
  // The demo's Trash lives as long as the program runs.
  std::string trashRetention() const override { return ""; }

  std::vector<EmailRecord> searchEmails(const MailQuery& query) override;
  std::vector<EmailRecord> searchEmailsFrom(const MailQuery& query, std::size_t skip) override;
  std::size_t countEmails(const MailQuery& query) override;
  EmailContent readEmailContent(const std::string& emailId) override;

  void createLabel(const std::string& name) override;
  std::vector<std::string> listLabelNames() override;
  std::map<std::string, std::size_t> listLabelSizes() override;
  void deleteEmptyLabel(const std::string& name) override;

  std::vector<ChangeResult> moveEmailsToLabel(const std::vector<std::string>& emailIds,
                                              const std::string& label) override;
  std::vector<ChangeResult> putEmailsBack(
      const std::vector<std::string>& emailIds, const std::optional<std::string>& label,
      const std::map<std::string, std::vector<std::string>>& formerLabels) override;
  std::vector<ChangeResult> archiveEmails(const std::vector<std::string>& emailIds) override;
  std::vector<ChangeResult> setReadState(const std::vector<std::string>& emailIds,
                                         bool read) override;
  std::vector<ChangeResult> moveEmailsToTrash(const std::vector<std::string>& emailIds) override;
  std::vector<ChangeResult> restoreEmailsFromTrash(
      const std::vector<std::string>& emailIds,
      const std::map<std::string, std::vector<std::string>>& savedLabels) override;

  std::string createDraft(const NewDraftRequest& request) override;
  std::string createDraftReply(const ReplyDraftRequest& request) override;
  std::map<std::string, std::string> findDraftIds(
      const std::vector<std::string>& emailIds) override;
  void sendApprovedDraft(const std::string& draftId) override;

  // What the demo did instead of saving and sending for real.
  std::vector<DemoDraft> drafts() const;      // saved and not sent
  std::vector<DemoDraft> sentDrafts() const;  // saved here, then sent
  std::vector<std::string> sentDraftIds() const;

 private:
  // Visits the messages matching the query, newest first, until visit returns false.
  void forEachMatch(const MailQuery& query,
                    const std::function<bool(const DemoMessage&)>& visit) const;
  std::vector<ChangeResult> changeEach(const std::vector<std::string>& emailIds,
                                       const std::function<void(EmailRecord&)>& change);
  std::string storeDraft(std::variant<NewDraftRequest, ReplyDraftRequest> request);
  // Turns a draft of the samples into a sent message; false when there is no such draft.
  bool sendMailboxDraft(const std::string& draftId);
  std::vector<std::string> labelNames() const;
  std::map<std::string, std::size_t> labelSizes() const;

  mutable std::mutex mutex_;
  std::vector<DemoMessage> messages_;  // newest first
  std::unordered_map<std::string, std::size_t> positionById_;
  std::set<std::string> createdLabels_;  // exact names, case kept
  std::vector<DemoDraft> drafts_;
  std::size_t draftsStored_ = 0;  // numbers the ids, which are never used twice
  std::vector<DemoDraft> sentDrafts_;
  std::vector<std::string> sentDraftIds_;
};

}  // namespace velmora
