#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mail/model/change_result.hpp"
#include "mail/model/draft_requests.hpp"
#include "mail/model/email_content.hpp"
#include "mail/model/email_record.hpp"
#include "mail/model/mail_query.hpp"

namespace velmora {

// The one way into the user's mailbox. Every operation blocks until done and may be called
// from several threads at once. Failures are velmora::Error with a sentence for the user.
// Change operations return one ChangeResult per id, in the order of the ids, and fail as a
// whole only when a preparatory request fails.
class MailProvider {
 public:
  virtual ~MailProvider() = default;

  // Names the back end ("gmail"); copied into activity-log entries.
  virtual std::string providerName() const = 0;
  // How long Trash keeps what is moved there ("Gmail empties Trash after 30 days"); empty when
  // the mailbox cannot tell, as a server's own policy decides it on IMAP.
  virtual std::string trashRetention() const = 0;

  // At most query.limit records, newest first.
  virtual std::vector<EmailRecord> searchEmails(const MailQuery& query) = 0;
  // The same list from position `skip` on (query.limit still counts from its start): a later
  // page without reading the records before it again.
  virtual std::vector<EmailRecord> searchEmailsFrom(const MailQuery& query, std::size_t skip) = 0;
  // Matching messages, counting at most 10,000. The query carries no limit.
  virtual std::size_t countEmails(const MailQuery& query) = 0;
  virtual EmailContent readEmailContent(const std::string& emailId) = 0;

  // Creating a label that exists is not an error.
  virtual void createLabel(const std::string& name) = 0;
  // The user's own labels (no system labels), sorted for reading.
  virtual std::vector<std::string> listLabelNames() = 0;
  // Messages per label name; a name missing from the map counts as not found. May be empty
  // when the back end cannot tell.
  virtual std::map<std::string, std::size_t> listLabelSizes() = 0;
  // Deletes the label named (trimmed, any case) only when it holds no messages.
  virtual void deleteEmptyLabel(const std::string& name) = 0;

  // Each message gains the label (created when missing) and leaves the inbox.
  virtual std::vector<ChangeResult> moveEmailsToLabel(const std::vector<std::string>& emailIds,
                                                      const std::string& label) = 0;
  // Undo of a move to `label` or of an archive (no label): each message back where it was.
  // formerLabels maps an id to the message's labels before the change: one that was in the inbox
  // goes back there, and the label comes off where it was not before. On IMAP each message goes
  // back into the folder it was moved out of.
  virtual std::vector<ChangeResult> putEmailsBack(
      const std::vector<std::string>& emailIds, const std::optional<std::string>& label,
      const std::map<std::string, std::vector<std::string>>& formerLabels) = 0;
  virtual std::vector<ChangeResult> archiveEmails(const std::vector<std::string>& emailIds) = 0;
  virtual std::vector<ChangeResult> setReadState(const std::vector<std::string>& emailIds,
                                                 bool read) = 0;
  // Recoverable: the messages can come back with restoreEmailsFromTrash.
  virtual std::vector<ChangeResult> moveEmailsToTrash(const std::vector<std::string>& emailIds) = 0;
  // savedLabels maps a message id to the labels it had before it was trashed.
  virtual std::vector<ChangeResult> restoreEmailsFromTrash(
      const std::vector<std::string>& emailIds,
      const std::map<std::string, std::vector<std::string>>& savedLabels) = 0;

  // Drafts are saved, never sent; each returns the new draft's id.
  virtual std::string createDraft(const NewDraftRequest& request) = 0;
  virtual std::string createDraftReply(const ReplyDraftRequest& request) = 0;
  // Maps each given message id that is a draft of this mailbox to its draft id.
  virtual std::map<std::string, std::string> findDraftIds(
      const std::vector<std::string>& emailIds) = 0;
  // Only after the user's double confirmation, or for the user's own problem report.
  virtual void sendApprovedDraft(const std::string& draftId) = 0;
};

}  // namespace velmora
