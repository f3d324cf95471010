#pragma once

#include <optional>

#include "base/json.hpp"

// Optional record members in JSON: absent when not set, and read back as not set when the
// member is missing or null.
namespace velmora::json_members {

template <typename T>
void putOptional(Json& json, const char* name, const std::optional<T>& value) {
  if (value) json[name] = *value;
}

template <typename T>
void getOptional(const Json& json, const char* name, std::optional<T>& value) {
  const auto member = json.find(name);
  if (member == json.end() || member->is_null()) {
    value.reset();
  } else {
    value = member->template get<T>();
  }
}

}  // namespace velmora::json_members
