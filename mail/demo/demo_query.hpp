#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/time.hpp"
#include "mail/demo/demo_message.hpp"
#include "mail/model/mail_query.hpp"
#include "mail/model/sender_matches.hpp"

namespace velmora {

// A MailQuery made ready to test many demo messages: needles lower-cased and times parsed
// once. `toContains` and `topic` are not tested: every demo message goes to the owner alone,
// and a topic is judged by meaning, not here. A time bound that is not a date is left out.
class DemoQuery {
 public:
  explicit DemoQuery(const MailQuery& query);

  bool matches(const DemoMessage& message) const;

 private:
  bool includesTrash_ = false;
  std::optional<SenderMatcher> from_;
  std::optional<std::vector<std::string>> fromAnyOf_;  // lower-cased
  std::optional<std::string> subject_;                 // lower-cased
  std::optional<std::string> text_;                    // lower-cased
  std::optional<bool> isUnread_;
  std::optional<std::string> label_;  // lower-cased, "drafts" read as "draft"
  std::optional<time::Instant> receivedAfter_;
  std::optional<time::Instant> receivedBefore_;
  bool needsAttachment_ = false;
  bool needsReply_ = false;
};

}  // namespace velmora
