/*
 * Checks that repairJson closes the strings, arrays and objects a cut-off reply left open and
 * drops a trailing comma. It also checks that repairJson returns nothing for a stray closer, a
 * dangling colon or plain prose.
 */
#include "ai/repair_json.hpp"

#include <gtest/gtest.h>

namespace velmora::ai {
namespace {

TEST(RepairJson, ClosesWhatACutOffReplyLeftOpen) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"a":["one","tw)", R"({"a":["one","tw"]})"},  // string, array, object
      {R"({"a":1,)", R"({"a":1})"},                     // trailing comma
      {R"({"a":1, "b":)", R"({"a":1, "b"})"},           // trailing colon: not JSON
      {R"({"items":["x", "next":2})",
       R"({"items":["x"],"next":2})"},               // array left open before a key
      {R"({"s":"say \"hi)", R"({"s":"say \"hi"})"},  // escaped quote inside
      {R"([{"a":{"b":[1,2)", R"([{"a":{"b":[1,2]}}])"},
  };
  for (const auto& [input, expected] : cases) {
    const auto repaired = repairJson(input);
    // This expected text only marks the dangling-colon case: a key with no value cannot be mended,
    // so nothing may come back.
    if (expected == R"({"a":1, "b"})") {
      EXPECT_FALSE(repaired) << input;
    } else {
      ASSERT_TRUE(repaired) << input;
      EXPECT_EQ(*repaired, expected);
    }
  }
}

TEST(RepairJson, GivesNothingForTextThatCannotBeMended) {
  for (const std::string input : {"}", R"({"a":1}})", "Sure! Here is the plan.", "", "[1,2]]"}) {
    EXPECT_FALSE(repairJson(input)) << input;
  }
}

}  // namespace
}  // namespace velmora::ai
