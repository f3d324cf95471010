#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"

namespace velmora {

// The outcome of a change for one message; a change reports one per message so that one bad
// message never hides the others.
struct ChangeResult {
  std::string emailId;
  bool succeeded = false;
  std::optional<std::string> errorMessage;  // only when not succeeded; shown to the user

  bool operator==(const ChangeResult&) const = default;
};

void to_json(Json& json, const ChangeResult& result);
void from_json(const Json& json, ChangeResult& result);

}  // namespace velmora
