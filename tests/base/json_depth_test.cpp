#include "base/json_depth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// `levels` brackets of `open` around a 1, closed again.
std::string nested(std::size_t levels, char open, char close) {
  return std::string(levels, open) + "1" + std::string(levels, close);
}

std::string nestedObjects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  return text + "1" + std::string(levels, '}');
}

TEST(JsonDepth, ParsingRefusesWhatTheWalkRefuses) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {nested(kMaxJsonNesting, '[', ']'), true},
      {nested(kMaxJsonNesting + 1, '[', ']'), false},
      {nestedObjects(kMaxJsonNesting), true},
      {nestedObjects(kMaxJsonNesting + 1), false},
      // A command line whose extra member nests far deeper than any stack could copy.
      {R"({"op":"send","text":"hi","extra":)" + nested(87000, '[', ']') + "}", false},
      // Brackets inside strings are text, not nesting.
      {R"({"text":")" + std::string(5000, '[') + R"("})", true},
      {"{\"op\": ", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const Json value = parseNestingAtMost(c.text);
    EXPECT_EQ(!value.is_discarded(), c.accepted) << c.text.substr(0, 60);
    if (c.accepted) {
      EXPECT_TRUE(nestingAtMost(value));
    }
  }
}

TEST(JsonDepth, AcceptedValuesAreParsedWhole) {
  const Json value = parseNestingAtMost(R"({"op":"send","args":{"list":[1,[2,{"b":null}]]}})");
  EXPECT_EQ(value, Json::parse(R"({"op":"send","args":{"list":[1,[2,{"b":null}]]}})"));
}

}  // namespace
}  // namespace velmora
