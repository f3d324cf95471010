#pragma once

#include <string>
#include <vector>

#include "mail/imap/imap_body_structure.hpp"
#include "mail/imap/imap_fetch.hpp"
#include "mail/imap/imap_message.hpp"
#include "mail/model/email_content.hpp"

namespace velmora {

// Reads what a message says without fetching the whole of it: from its BODYSTRUCTURE it picks the
// text parts (plain and HTML; when there are none, the plain-text files), fetches only those, each
// cut at kTextPartBytes, and names the attachments from the structure alone. A 60 MB message with
// a short text costs a few KB.
class ImapBodyReader {
 public:
  static constexpr std::size_t kTextPartBytes = 1 << 20;
  static constexpr std::size_t kMaxTextParts = 8;

  explicit ImapBodyReader(const std::string& bodyStructure);

  // The FETCH items that bring the chosen text ("BODY.PEEK[1]<0.1048576> ..."); empty when the
  // message has no text to read.
  std::string textItems() const;
  // The body and attachment names from the reply to textItems().
  EmailContent content(const std::string& emailId, const ImapFetched& fetched) const;

 private:
  struct Part {
    ImapBodyPart structure;
    ImapTextKind kind = ImapTextKind::none;
    std::string fileName;
  };

  bool readsHeaderForBody() const;

  std::vector<Part> parts_;
  std::vector<const Part*> text_;  // the parts whose text is the body
};

// What follows the header fields of a header block that never ends in a blank line (a message
// without a header block, or without the blank line after it): from the first line that is not a
// field on. Empty when the block ends properly.
std::string bodyAfterHeaderFields(const std::string& headerBlock);

}  // namespace velmora
