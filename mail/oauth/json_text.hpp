#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"

namespace velmora {

// A text member of a service's JSON answer; nothing when the answer is not an object or the
// member is missing or not a text.
inline std::optional<std::string> textMember(const Json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The same, with "" for nothing.
inline std::string textOf(const Json& object, const char* name) {
  return textMember(object, name).value_or("");
}

}  // namespace velmora
