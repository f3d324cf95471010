#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/time.hpp"
#include "mail/model/email_record.hpp"
#include "mail/model/mail_query.hpp"

namespace velmora {

// A MailQuery split into what IMAP SEARCH can ask the server and what must be checked on the
// fetched headers: SEARCH dates are whole days in the server's zone, and FROM matches a
// substring, so exact times and exact sender addresses are tested afterwards.
class ImapSearch {
 public:
  explicit ImapSearch(const MailQuery& query);

  // The search keys, "ALL" when nothing narrows; non-ASCII values as literals, which need the
  // UTF-8 charset named (`unicode`).
  const std::string& terms() const { return terms_; }
  bool unicode() const { return unicode_; }
  // Whether the exact tests below can reject what SEARCH found.
  bool needsCheck() const;
  bool matchesTime(time::Instant receivedAt) const;
  bool matchesSender(const EmailRecord& record) const;
  // The items to fetch for each found message: BODYSTRUCTURE too when attachments matter.
  std::string fetchItems() const;
  // Whether a FETCH reply's BODYSTRUCTURE agrees with the attachment condition: a part with a
  // file name counts as an attachment, as in a message's list of attachments.
  bool matchesStructure(const std::string& fetchReply) const;

 private:
  std::string terms_;
  bool unicode_ = false;
  std::optional<time::Instant> after_;
  std::optional<time::Instant> before_;
  std::optional<std::vector<std::string>> fromAnyOf_;  // lower-cased
  std::optional<bool> hasAttachment_;
};

// The IMAP date ("16-Dec-2026") of the instant's UTC day.
std::string imapDate(time::Instant instant);

}  // namespace velmora
