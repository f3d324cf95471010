/*
 * Declares the Gmail implementation of MailProvider and the options it is built from. The options
 * bundle the shared HTTP client, the token client, the service address, the retry settings and the
 * clock; the constructor keeps them in options_ beside api_ and labels_. The public overrides
 * cover searching, counting, reading, labels, moving, read state, trash and drafts, and most
 * return one ChangeResult list or a map keyed by text. Shared state is small: the cached account
 * address in ownAddress_ sits beside addressMutex_, and ownAddress is the only non-const private
 * helper, so it is the one that can fill that cache.
 */
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/time.hpp"
#include "mail/gmail/gmail_api.hpp"
#include "mail/gmail/gmail_labels.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {

// Everything the provider needs from outside, passed in whole to the constructor.
struct GmailProviderOptions {
  // Held by shared_ptr, so the provider shares ownership of the client with whoever built it.
  std::shared_ptr<net::HttpClient> http;
  // Shared for the same reason; one token client can serve several providers and its cache with
  // them.
  std::shared_ptr<GoogleTokenClient> tokens;
  std::string serviceBaseUrl;  // the Gmail service; requests go below /gmail/v1/users/me
  net::RetryOptions retry;     // the defaults: 5 attempts from 500 ms
  // Defaults to the system clock; a test can hand in its own clock instead.
  std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>();
};

// The signed-in account's mailbox over the Gmail REST interface. Within one operation at most
// eight requests run at once; separate operations share only the token cache, the label map and
// the account's address.
class GmailProvider final : public MailProvider {
 public:
  // Public constants, so callers and tests read the same numbers; kDraftPages is an int while the
  // others are sizes, and kDraftPages times kDraftPageSize comes to 500.
  static constexpr std::size_t kPageSize = 500;
  static constexpr std::size_t kBatchModifySize = 1000;
  static constexpr std::size_t kCountLimit = 10000;
  static constexpr std::size_t kLabelSizeLimit = 40;
  static constexpr std::size_t kConcurrency = 8;
  static constexpr std::size_t kDraftPageSize = 100;
  static constexpr int kDraftPages = 5;

  // Takes the options by value, so a caller can move them in without a copy.
  explicit GmailProvider(GmailProviderOptions options);

  std::string providerName() const override { return "gmail"; }
  // A fixed sentence for display, not read from the service.
  std::string trashRetention() const override { return "Gmail empties Trash after 30 days"; }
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
  // formerLabels is keyed by text, and label is optional, so a call may pass no label at all.
  std::vector<ChangeResult> putEmailsBack(
      const std::vector<std::string>& emailIds, const std::optional<std::string>& label,
      const std::map<std::string, std::vector<std::string>>& formerLabels) override;
  std::vector<ChangeResult> archiveEmails(const std::vector<std::string>& emailIds) override;
  std::vector<ChangeResult> setReadState(const std::vector<std::string>& emailIds,
                                         bool read) override;
  std::vector<ChangeResult> moveEmailsToTrash(const std::vector<std::string>& emailIds) override;
  // savedLabels has the same shape as formerLabels in putEmailsBack.
  std::vector<ChangeResult> restoreEmailsFromTrash(
      const std::vector<std::string>& emailIds,
      const std::map<std::string, std::vector<std::string>>& savedLabels) override;
  std::string createDraft(const NewDraftRequest& request) override;
  std::string createDraftReply(const ReplyDraftRequest& request) override;
  std::map<std::string, std::string> findDraftIds(
      const std::vector<std::string>& emailIds) override;
  void sendApprovedDraft(const std::string& draftId) override;

 private:
  std::vector<std::string> listIds(const std::string& search, std::size_t maximum) const;
  std::vector<EmailRecord> readSummaries(const std::vector<std::string>& ids) const;
  std::vector<EmailRecord> searchUnanswered(const MailQuery& query) const;
  std::vector<ChangeResult> batchModify(const std::vector<std::string>& ids,
                                        const std::vector<std::string>& add,
                                        const std::vector<std::string>& remove) const;
  // One label edit: the labels to add and the labels to remove.
  struct LabelChange {
    std::vector<std::string> added;
    std::vector<std::string> removed;
    // The defaulted comparison orders changes member by member (added first, then removed), which
    // lets LabelChange be a std::map key; ids needing identical edits fall into one group.
    auto operator<=>(const LabelChange&) const = default;
  };
  // One batchModify per change for the ids at the given positions; each position's result.
  std::map<std::size_t, ChangeResult> modifyGrouped(
      const std::vector<std::string>& ids,
      const std::map<LabelChange, std::vector<std::size_t>>& groups) const;
  // One request per message, eight at a time.
  std::vector<ChangeResult> eachMessage(const std::vector<std::string>& ids,
                                        const std::string& action) const;
  // Not const, unlike the other private helpers, so it is the one that may fill ownAddress_.
  std::string ownAddress();
  // Takes the finished message text; threadId is optional, so a draft may start a new thread.
  std::string saveDraft(const std::string& raw, const std::optional<std::string>& threadId) const;

  // Declared before api_ and labels_, so it is constructed first and those members can be built
  // from it.
  GmailProviderOptions options_;
  GmailApi api_;
  GmailLabels labels_;
  // A std::mutex member makes GmailProvider neither copyable nor movable.
  std::mutex addressMutex_;
  // Empty until the address has been learned.
  std::optional<std::string> ownAddress_;
};

}  // namespace velmora
