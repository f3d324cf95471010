#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail/model/email_address.hpp"

namespace velmora {

// Whether a sender is the one a person named: "name address" contains the needle ignoring
// case, or every word of the needle is a word of it (words are runs of a-z and 0-9 after
// lower-casing). So "john whitfield" matches john.whitfield@... without a display name.
bool senderMatches(const EmailAddress& sender, std::string_view needle);

// The same test with the needle prepared once, for matching it against many senders.
class SenderMatcher {
 public:
  explicit SenderMatcher(std::string_view needle);

  bool matches(const EmailAddress& sender) const;
  // loweredSender is loweredSenderText(sender), computed ahead.
  bool matchesLowered(std::string_view loweredSender) const;

 private:
  std::string loweredNeedle_;
  std::vector<std::string> needleWords_;
};

// The sender's name (or nothing), a space and the address, lower-cased.
std::string loweredSenderText(const EmailAddress& sender);

}  // namespace velmora
