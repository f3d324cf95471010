/*
 * Tells system labels from user labels with one anchored, case-sensitive pattern, compiled once on
 * first call.
 */
#include "mail/model/system_labels.hpp"

#include "base/regex.hpp"

namespace velmora {

bool isSystemLabel(std::string_view label) {
  static const Regex kSystemLabel(
      "^(INBOX|UNREAD|IMPORTANT|STARRED|SENT|DRAFT|TRASH|SPAM|REPLIED|CHAT|CATEGORY_.*)$",
      Regex::kCaseSensitive);
  return kSystemLabel.test(label);
}

}  // namespace velmora
