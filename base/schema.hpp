#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"

// One description of a JSON record gives both a checker and the draft-7 JSON Schema document
// handed to a model. The checker's problems read like Zod's ("Required", "Expected string,
// received number", ...) because those texts reach users and models unchanged.
//
//   const Schema pick = object({{"positions", array(integer().greaterThan(0)).min(1).optional()},
//                               {"isUnread", boolean().optional()}})
//                           .refine(hasAnyMember, "pick must contain at least one condition");
namespace velmora::schema {

struct Node;

// An immutable description; every modifier returns a new one.
class Schema {
 public:
  explicit Schema(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  const Node& node() const { return *node_; }

  Schema optional() const;               // as an object member: may be absent
  Schema nullable() const;               // null is accepted as a value
  Schema withDefault(Json value) const;  // as an object member: filled in when absent
  Schema min(std::size_t size) const;    // string length in code points, or array size
  Schema max(std::size_t size) const;
  Schema dateTime() const;  // YYYY-MM-DDTHH:MM[:SS[.fraction]]Z, calendar-valid
  Schema greaterThan(std::int64_t bound) const;
  // A rule over the whole cleaned object, reported at the object's own path with the
  // message; it runs only when no member had a wrong type, and is absent from the JSON
  // Schema.
  Schema refine(std::function<bool(const Json&)> holds, std::string message) const;
  Schema without(std::string_view memberName) const;  // an object minus one member

 private:
  std::shared_ptr<const Node> node_;
};

// One member of an object; objects check their members in declaration order.
struct Member {
  std::string name;
  Schema schema;
};

Schema string();
Schema integer();  // a JSON number without a fraction (3.0 counts); comes out as an integer
Schema boolean();
Schema literal(std::string value);
Schema array(const Schema& items);
Schema object(std::vector<Member> members);
// Picks the option whose discriminator member (a literal) equals the input's; options are
// objects.
Schema discriminatedUnion(std::string discriminator, const std::vector<Schema>& options);

// True when a cleaned object has any member at all; the usual "at least one condition" rule.
bool hasAnyMember(const Json& object);

using PathElement = std::variant<std::string, std::size_t>;
using Path = std::vector<PathElement>;

struct Problem {
  Path path;
  std::string message;
};

// Member names and list indices joined by dots ("steps.0.query.limit"); the root word
// ("plan", "output") when the path is empty.
std::string formatPath(const Path& path, std::string_view rootWord);
// "<path>: <message>".
std::string describe(const Problem& problem, std::string_view rootWord);

struct CheckResult {
  Json value;                     // the cleaned value; meaningful only when ok()
  std::vector<Problem> problems;  // in the order found
  bool ok() const { return problems.empty(); }
};

// Checks any JSON against the description: unknown object members are dropped, defaults
// filled, integers given as whole floats become integers (saturating at the 64-bit range).
// Never throws on any input; recursion follows the description, not the input's depth.
CheckResult check(const Schema& schema, const Json& input);

// The draft-7 JSON Schema document of the description ("$schema" first), every sub-schema
// written out in place.
Json toJsonSchemaDocument(const Schema& schema);

}  // namespace velmora::schema
