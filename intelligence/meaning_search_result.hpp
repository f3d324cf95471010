#pragma once

#include <cstddef>
#include <vector>

#include "base/json.hpp"
#include "mail/model/email_record.hpp"

namespace velmora {

struct MeaningSearchResult {
  std::vector<EmailRecord> emails;  // judged about the topic, newest first, at most the limit
  std::size_t examinedCount = 0;    // candidates the model judged
  bool truncated = false;           // the candidate cap was reached: older ones went unjudged

  bool operator==(const MeaningSearchResult&) const = default;
};

void to_json(Json& json, const MeaningSearchResult& result);

}  // namespace velmora
