#pragma once

#include <string>
#include <vector>

#include "mail/model/email_record.hpp"

namespace velmora {

struct ImportanceVerdict {
  bool isImportant = false;  // score of 3 or more
  int score = 0;
  std::vector<std::string> reasons;  // one per rule that applies, in rule order

  bool operator==(const ImportanceVerdict&) const = default;
};

// Scores how important an email looks from its labels, subject and snippet, so that risky
// changes start unticked and carry a warning. Pure.
ImportanceVerdict assessImportance(const EmailRecord& email);

}  // namespace velmora
