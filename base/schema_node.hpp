#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/schema.hpp"

// The inside of a Schema, shared by the builders, the checker and the JSON Schema writer.
namespace velmora::schema {

enum class Kind { String, Integer, Boolean, Literal, Array, Object, DiscriminatedUnion };

struct Refinement {
  std::function<bool(const Json&)> holds;
  std::string message;
};

struct Node {
  Kind kind = Kind::String;
  bool optional = false;
  bool nullable = false;
  std::optional<Json> defaultValue;
  std::optional<std::size_t> minSize;  // characters of a string, elements of an array
  std::optional<std::size_t> maxSize;
  bool dateTime = false;
  std::optional<std::int64_t> exclusiveMinimum;
  std::string literal;
  std::optional<Schema> items;
  std::vector<Member> members;
  std::vector<Refinement> refinements;
  std::string discriminator;
  std::vector<Schema> options;
  std::vector<std::string> optionValues;  // each option's discriminator value, same order
};

}  // namespace velmora::schema
