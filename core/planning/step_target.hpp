#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"
#include "core/planning/picks.hpp"
#include "mail/model/mail_query.hpp"

namespace velmora {

// The emails a step works on: a fresh search, or an earlier list (a step of this plan or a
// list remembered from an earlier turn, keyed "t<turn>-<stepId>").
struct StepTarget {
  enum class Kind { Query, ResultOfStep };

  Kind kind = Kind::Query;
  std::optional<MailQuery> query;     // with Kind::Query
  std::optional<std::string> stepId;  // with Kind::ResultOfStep
  std::optional<EmailPick> pick;      // with Kind::ResultOfStep, narrows that list

  bool operator==(const StepTarget&) const = default;
};

// "kind" is "query" or "resultOfStep"; from_json expects a checked value.
void to_json(Json& json, const StepTarget& target);
void from_json(const Json& json, StepTarget& target);

}  // namespace velmora
