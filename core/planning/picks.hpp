#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

// Narrowing an earlier list of emails or drafts. Present members combine with AND; each
// record carries at least one member once validated.
namespace velmora {

// One alternative of EmailPick::anyOf.
struct PickCondition {
  std::optional<std::string> fromContains;
  std::optional<std::string> subjectContains;
  std::optional<bool> isUnread;
  std::optional<std::string> topic;  // judged by meaning

  bool operator==(const PickCondition&) const = default;
};

struct EmailPick {
  std::optional<std::vector<std::int64_t>> positions;  // 1-based, in the list as shown
  std::optional<std::string> fromContains;
  std::optional<std::string> subjectContains;
  std::optional<bool> isUnread;
  std::optional<std::vector<PickCondition>> anyOf;  // keeps an email fitting any of them

  bool operator==(const EmailPick&) const = default;
};

struct DraftPick {
  std::optional<std::vector<std::int64_t>> positions;  // 1-based, in creation or list order
  std::optional<std::string> toContains;               // the draft's own recipient
  std::optional<std::string> subjectContains;

  bool operator==(const DraftPick&) const = default;
};

// Absent members are left out of the JSON; from_json expects checked values.
void to_json(Json& json, const PickCondition& condition);
void from_json(const Json& json, PickCondition& condition);
void to_json(Json& json, const EmailPick& pick);
void from_json(const Json& json, EmailPick& pick);
void to_json(Json& json, const DraftPick& pick);
void from_json(const Json& json, DraftPick& pick);

}  // namespace velmora
