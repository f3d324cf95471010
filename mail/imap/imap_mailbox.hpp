#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mail/imap/imap_account.hpp"
#include "mail/imap/imap_connection.hpp"
#include "mail/imap/imap_fetch.hpp"
#include "mail/imap/imap_folders.hpp"
#include "mail/imap/imap_search.hpp"
#include "mail/message/outgoing_message.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {

// Any standard account over IMAP. Labels are folders; a message's id is "<uid>@<folder>", and a
// move remembers where each message went (from the server's COPYUID) so that undo finds it.
// Calls share one logged-in connection, one at a time; a lost connection is made again on the
// next call. With `tokens` the account logs in to both servers (IMAP and SMTP) with its OAuth
// access tokens instead of its password.
class ImapMailbox final : public MailProvider {
 public:
  static constexpr std::size_t kCountLimit = 10000;

  explicit ImapMailbox(ImapAccount account, std::shared_ptr<AccessTokenSource> tokens = nullptr);
  ~ImapMailbox() override;

  std::string providerName() const override { return "imap"; }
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

 private:
  struct Candidate {
    std::string folder;
    std::uint32_t uid = 0;
    time::Instant receivedAt;
    std::vector<std::string> flags;
  };

  // Every public operation starts here: one at a time, on a session the server still holds.
  std::unique_lock<std::mutex> startOperation();
  ImapConnection& connection();
  ImapReply run(const std::string& command);
  template <typename Work>
  auto repeatable(Work work);
  void select(const std::string& folder);
  const std::vector<ImapFolder>& folders();
  std::vector<std::string> foldersFor(const std::optional<std::string>& label);
  std::optional<std::string> findFolder(const std::string& label);
  std::string folderFor(const std::string& label);
  std::string roleFolder(const std::string& role, const std::string& fallbackName);
  // Matching messages newest first; `wanted` lets a server that sorts send only that many.
  std::vector<Candidate> candidates(const MailQuery& query, const ImapSearch& search,
                                    std::optional<std::size_t> wanted);
  // The records of the found messages that pass the checks, up to the limit; `withSnippets`
  // reads the start of each body for its snippet (a count needs none).
  std::vector<EmailRecord> summaries(const std::vector<Candidate>& found, const ImapSearch& search,
                                     std::size_t limit, bool withSnippets);
  std::vector<std::string> labelsOf(const Candidate& candidate);
  // Up to kMoveBatch messages of one folder moving together.
  struct MoveBatch {
    std::vector<std::uint32_t> uids;
    std::map<std::uint32_t, std::string> idOf;        // uid -> the id the caller gave
    std::map<std::uint32_t, std::string> messageIds;  // uid -> Message-ID, where it has one
  };

  std::vector<ChangeResult> moveTo(const std::vector<std::string>& emailIds,
                                   const std::string& target);
  // Reports each UID's outcome: moved, or the sentence why not.
  using Settle =
      std::function<void(const std::vector<std::uint32_t>& uids,
                         const std::set<std::uint32_t>& moved, const std::string& failure)>;
  // Moves one folder's messages, kMoveBatch at a time. A lost connection is made again once
  // per change (`reconnectsLeft`); when it cannot be, returns the sentence for what is left.
  std::optional<std::string> moveInBatches(const std::string& folder, const std::string& target,
                                           std::vector<std::uint32_t> waiting,
                                           const std::map<std::uint32_t, std::string>& idOf,
                                           const Settle& settle, int& reconnectsLeft);
  // The UIDs that moved; empty when the server refused. Remembers where they went.
  std::set<std::uint32_t> moveBatch(const std::string& folder, const std::string& target,
                                    const MoveBatch& batch);
  // After the connection broke during the batch: on a new one, the UIDs that left the folder.
  std::set<std::uint32_t> settleLostBatch(const std::string& folder, const std::string& target,
                                          const MoveBatch& batch);
  std::map<std::uint32_t, std::string> messageIdsOf(const std::vector<std::uint32_t>& uids);
  // Old UID -> UID in the folder, for messages found there by their Message-ID.
  std::map<std::uint32_t, std::uint32_t> findByMessageId(
      const std::string& folder, const std::map<std::uint32_t, std::string>& messageIds);
  void noteMoved(const std::string& target, const std::map<std::uint32_t, std::uint32_t>& newUids,
                 const MoveBatch& batch);
  std::string currentId(const std::string& emailId) const;
  // Each message back into the folder its id names (undo of a move, an archive or Trash).
  std::vector<ChangeResult> moveBack(const std::vector<std::string>& emailIds);
  // Stores a whole message in the folder with the flags ("(\\Seen)"); its UID there when the
  // server tells it.
  std::optional<std::uint32_t> append(const std::string& folder, const std::string& flags,
                                      const std::string& message);
  std::string saveDraft(MimeDraft draft);
  // The one message's FETCH reply to the items (UID is added); throws when it is gone.
  ImapFetched fetchOne(const std::string& folder, std::uint32_t uid, const std::string& items);
  std::string fetchWhole(const std::string& folder, std::uint32_t uid);
  // Its body and attachment names, reading the text parts only.
  EmailContent readText(const std::string& emailId, const std::string& folder, std::uint32_t uid);
  void expunge(const std::string& folder, std::uint32_t uid);

  ImapAccount account_;
  std::shared_ptr<AccessTokenSource> tokens_;
  std::mutex mutex_;
  std::unique_ptr<ImapConnection> connection_;
  std::string selected_;
  std::optional<std::vector<ImapFolder>> folders_;
  std::map<std::string, std::string> movedTo_;  // an id given out before a move -> its id now
};

}  // namespace velmora
