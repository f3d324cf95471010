#pragma once

#include <optional>

#include "base/json.hpp"

// Record members in JSON. Optional members are absent when not set, and read back as not set
// when the member is missing or null.
//
// A record lists its members once, in a visitor both directions share:
//   template <typename Record, typename Visit>
//   void forEachMember(Record& record, Visit visit) { visit("id", record.id); ... }
//   to_json:   forEachMember(record, json_members::Writer{json});
//   from_json: forEachMember(record, json_members::Reader{json});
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

struct Writer {
  Json& json;

  template <typename T>
  void operator()(const char* name, const T& value) const {
    json[name] = value;
  }
  template <typename T>
  void operator()(const char* name, const std::optional<T>& value) const {
    putOptional(json, name, value);
  }
};

// A required member that is missing throws Json's out_of_range error.
struct Reader {
  const Json& json;

  template <typename T>
  void operator()(const char* name, T& value) const {
    json.at(name).get_to(value);
  }
  template <typename T>
  void operator()(const char* name, std::optional<T>& value) const {
    getOptional(json, name, value);
  }
};

}  // namespace velmora::json_members
