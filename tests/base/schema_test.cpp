/*
 * Tests a schema builder that reports problems in Zod's wording. Objects, strings, integers,
 * arrays, literals and discriminated unions are checked by check(), which returns a list of
 * problems and a cleaned value. describe() renders a problem as "path: message", with a given name
 * for the root. The same descriptions export as draft-07 JSON Schema documents, without() removes
 * a member, and checking goes only as deep as the description even on deeply nested input.
 */
#include "base/schema.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::schema {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Uses "output" as the root name, so problems with the whole input read "output: ...".
std::vector<std::string> problemsOf(const Schema& schema, const Json& input) {
  std::vector<std::string> described;
  for (const auto& problem : check(schema, input).problems) {
    described.push_back(describe(problem, "output"));
  }
  return described;
}

// A static local, built once and shared by the tests. Its members are: name (1 to 5 characters),
// an optional age above 0, tags (at most two strings, defaulting to an empty array), and an
// optional note that may be null.
const Schema& contact() {
  static const Schema form = object({
      {"name", string().min(1).max(5)},
      {"age", integer().greaterThan(0).optional()},
      {"tags", array(string()).max(2).withDefault(Json::array())},
      {"note", string().nullable().optional()},
  });
  return form;
}

TEST(Schema, ReportsWrongTypesLikeZod) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"name", 7}}, "name: Expected string, received number"},
      {{{"name", nullptr}}, "name: Expected string, received null"},
      {{{"name", Json::array()}}, "name: Expected string, received array"},
      {{{"name", Json::object()}}, "name: Expected string, received object"},
      {{{"name", true}}, "name: Expected string, received boolean"},
      {Json::object(), "name: Required"},
      {{{"name", "Ann"}, {"age", "3"}}, "age: Expected number, received string"},
      {{{"name", "Ann"}, {"age", 2.5}}, "age: Expected integer, received float"},
      {{{"name", "Ann"}, {"age", 0}}, "age: Number must be greater than 0"},
      {{{"name", "Ann"}, {"age", -0.5}}, "age: Expected integer, received float"},
      {{{"name", "Ann"}, {"tags", nullptr}}, "tags: Expected array, received null"},
      {{{"name", "Ann"}, {"tags", {"a", 1}}}, "tags.1: Expected string, received number"},
      {"text", "output: Expected object, received string"},
      {nullptr, "output: Expected object, received null"},
  };
  // Only the first problem is compared. -0.5, for example, also breaks the bound, and the check
  // after the loop shows both problems in that order.
  for (const auto& [input, expected] : cases) {
    const auto problems = problemsOf(contact(), input);
    ASSERT_FALSE(problems.empty()) << input.dump();
    EXPECT_EQ(problems.front(), expected) << input.dump();
  }
  EXPECT_THAT(
      problemsOf(contact(), {{"name", "Ann"}, {"age", -0.5}}),
      ElementsAre("age: Expected integer, received float", "age: Number must be greater than 0"));
}

// Lengths count code points, so five characters that each take several bytes still pass max(5),
// and a sixth fails.
TEST(Schema, CountsCharactersAsCodePoints) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"日本語です", {}},
      {"😀😀😀😀😀", {}},
      {"日本語ですね", {"name: String must contain at most 5 character(s)"}},
      {"", {"name: String must contain at least 1 character(s)"}},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(problemsOf(contact(), {{"name", name}}), expected) << name;
  }
}

TEST(Schema, CleansTheValue) {
  // The input lists extra and age before name, yet the output follows the declaration order.
  const auto result = check(contact(), {{"extra", 1}, {"age", 3.0}, {"name", "Ann"}});
  ASSERT_TRUE(result.ok());
  // Declaration order, the unknown member dropped, the default filled, 3.0 now an integer.
  EXPECT_EQ(result.value.dump(), R"({"name":"Ann","age":3,"tags":[]})");
  EXPECT_TRUE(result.value["age"].is_number_integer());

  const auto withNull = check(contact(), {{"name", "Ann"}, {"note", nullptr}});
  ASSERT_TRUE(withNull.ok());
  // An explicit null for a nullable member is kept, while an absent optional member stays absent,
  // as the first check shows.
  EXPECT_EQ(withNull.value.dump(), R"({"name":"Ann","tags":[],"note":null})");
}

TEST(Schema, SaturatesWholeNumbersBeyondSixtyFourBits) {
  // Whole numbers beyond 64 bits are clamped to INT64_MAX rather than rejected. The large negative
  // case still gets the range problem rather than a type problem.
  const Schema count = integer().greaterThan(0);
  EXPECT_EQ(check(count, Json::parse("1e300")).value, Json(INT64_MAX));
  EXPECT_EQ(check(count, Json::parse("18446744073709551615")).value, Json(INT64_MAX));
  EXPECT_THAT(problemsOf(count, Json::parse("-1e300")),
              ElementsAre("output: Number must be greater than 0"));
}

TEST(Schema, KeepsZodOrderForSizesElementsAndMembers) {
  const Schema list = object({
      {"items", array(object({{"a", string()}, {"b", boolean()}})).min(1).max(2)},
      {"when", string().dateTime()},
  });
  // Element 0 has an unknown-free but wrongly typed b and lacks a, element 1 is not an object, and
  // element 2 lacks both members. The day number is past the month's end.
  const Json input = {{"items", {{{"b", 1}}, 5, Json::object()}}, {"when", "2026-02-30T10:00Z"}};
  // The array's size problem comes first, then each element's problems in index and member order,
  // then the later member.
  EXPECT_THAT(problemsOf(list, input),
              ElementsAre("items: Array must contain at most 2 element(s)", "items.0.a: Required",
                          "items.0.b: Expected boolean, received number",
                          "items.1: Expected object, received number", "items.2.a: Required",
                          "items.2.b: Required", "when: Invalid datetime"));
  // With an empty array, only the minimum-size problem is reported, and the day is now valid.
  EXPECT_THAT(problemsOf(list, {{"items", Json::array()}, {"when", "2026-02-28T10:00Z"}}),
              ElementsAre("items: Array must contain at least 1 element(s)"));
}

TEST(Schema, PicksUnionOptionsByDiscriminator) {
  const Schema shape =
      discriminatedUnion("kind", {object({{"kind", literal("circle")}, {"radius", integer()}}),
                                  object({{"kind", literal("square")}, {"side", integer()}})});
  // The option is chosen by kind. The value keeps only that option's members in its declared
  // order, so radius is dropped.
  const auto square = check(shape, {{"side", 2}, {"kind", "square"}, {"radius", 1}});
  ASSERT_TRUE(square.ok());
  EXPECT_EQ(square.value.dump(), R"({"kind":"square","side":2})");

  const std::string invalid = "kind: Invalid discriminator value. Expected 'circle' | 'square'";
  // An unknown value, a wrong type and a missing discriminator all give the same single problem,
  // which lists the allowed values.
  for (const Json& input : {Json{{"kind", "oval"}}, Json{{"kind", 3}}, Json{{"side", 2}}}) {
    EXPECT_THAT(problemsOf(shape, input), ElementsAre(invalid)) << input.dump();
  }
  EXPECT_THAT(problemsOf(shape, Json::array()),
              ElementsAre("output: Expected object, received array"));
  // Once an option is chosen, its own missing members are reported.
  EXPECT_THAT(problemsOf(shape, {{"kind", "circle"}}), ElementsAre("radius: Required"));
}

TEST(Schema, RefinesObjectsAtTheirOwnPath) {
  const Schema pick =
      object({{"from", string().min(1).optional()}, {"unread", boolean().optional()}})
          .refine(hasAnyMember, "pick must contain at least one condition");
  const Schema holder = object({{"pick", pick}});
  // The unknown member "other" is dropped, so the refinement sees an empty object and reports at
  // the object's own path.
  EXPECT_THAT(problemsOf(holder, {{"pick", {{"other", 1}}}}),
              ElementsAre("pick: pick must contain at least one condition"));
  EXPECT_THAT(problemsOf(pick, Json::object()),
              ElementsAre("output: pick must contain at least one condition"));
  // A too-short member is still a member; a wrongly typed one stops the refinement.
  EXPECT_THAT(problemsOf(holder, {{"pick", {{"from", ""}}}}),
              ElementsAre("pick.from: String must contain at least 1 character(s)"));
  // A too-short member still counts toward the refinement, but a wrongly typed one stops it, so
  // only the type problem remains.
  EXPECT_THAT(problemsOf(holder, {{"pick", {{"unread", "yes"}}}}),
              ElementsAre("pick.unread: Expected boolean, received string"));
}

TEST(Schema, WritesDraft7Documents) {
  // The refinement's message does not appear in the exported document.
  const Schema form =
      object({
                 {"kind", literal("reply")},
                 {"body", string().min(1).max(10)},
                 {"when", string().dateTime().optional()},
                 {"missing", string().nullable().optional()},
                 {"count", integer().greaterThan(0)},
                 {"names", array(string()).min(1).max(3).withDefault(Json::array())},
                 {"choice", discriminatedUnion("k", {object({{"k", literal("a")}}),
                                                     object({{"k", literal("b")}})})},
                 {"loose", object({{"x", boolean().optional()}})},
             })
          .refine(hasAnyMember, "never shown in the schema");
  // Nullable becomes a type list with null, optional members are left out of required, greaterThan
  // maps to exclusiveMinimum, and the discriminated union becomes anyOf.
  const Json expected = Json::parse(R"({
    "$schema": "http://json-schema.org/draft-07/schema#",
    "type": "object",
    "properties": {
      "kind": {"type": "string", "const": "reply"},
      "body": {"type": "string", "minLength": 1, "maxLength": 10},
      "when": {"type": "string", "format": "date-time"},
      "missing": {"type": ["string", "null"]},
      "count": {"type": "integer", "exclusiveMinimum": 0},
      "names": {"type": "array", "items": {"type": "string"}, "minItems": 1, "maxItems": 3,
                "default": []},
      "choice": {"anyOf": [
        {"type": "object", "properties": {"k": {"type": "string", "const": "a"}},
         "required": ["k"], "additionalProperties": false},
        {"type": "object", "properties": {"k": {"type": "string", "const": "b"}},
         "required": ["k"], "additionalProperties": false}]},
      "loose": {"type": "object", "properties": {"x": {"type": "boolean"}},
                "additionalProperties": false}
    },
    "required": ["kind", "body", "count", "choice", "loose"],
    "additionalProperties": false
  })");
  // Comparing indented dumps makes a mismatch show as a readable line diff.
  EXPECT_EQ(toJsonSchemaDocument(form).dump(2), expected.dump(2));
}

TEST(Schema, WithoutDropsAMember) {
  const Schema query = object({{"text", string().optional()}, {"limit", integer()}});
  // After without("limit"), limit is just an unknown member: its wrong type raises nothing and it
  // is dropped from the value.
  EXPECT_THAT(check(query.without("limit"), {{"limit", "x"}}).problems, IsEmpty());
  EXPECT_EQ(check(query.without("limit"), {{"limit", 3}}).value, Json::object());
}

TEST(Schema, FormatsPaths) {
  // An empty path prints the root name, and indices print as plain numbers between dots.
  EXPECT_EQ(formatPath({}, "plan"), "plan");
  EXPECT_EQ(formatPath({"steps", std::size_t{0}, "query", "limit"}, "plan"), "steps.0.query.limit");
}

TEST(Schema, RecursesOnlyAsDeepAsTheDescription) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Members first: growing an object copies its members, and copying recurses.
  Json input = {{"name", nullptr}, {"tags", Json::array()}};
  input["name"] = Json::parse(deep);
  input["tags"].push_back(Json::parse(deep));
  input["tags"].push_back(Json::parse(deep));
  // Each value nested 100000 levels deep is rejected at its top level as an array, so check never
  // descends into it.
  EXPECT_THAT(problemsOf(contact(), input), ElementsAre("name: Expected string, received array",
                                                        "tags.0: Expected string, received array",
                                                        "tags.1: Expected string, received array"));
}

}  // namespace
}  // namespace velmora::schema
