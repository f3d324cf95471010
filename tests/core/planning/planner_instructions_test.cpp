#include "core/planning/planner_instructions.hpp"

#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "base/text.hpp"

namespace velmora {
namespace {

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char byte : text) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

// The text is the contract with the model; any change to it must be deliberate, so a change
// has to update this checksum too.
TEST(PlannerInstructionsTest, TextIsUnchanged) {
  EXPECT_EQ(plannerInstructions().size(), 16294u);
  EXPECT_EQ(fnv1a(plannerInstructions()), 0x1070bd9a6877fd04ull);
}

TEST(PlannerInstructionsTest, FiftyThreeLinesWithTheirHeadingsAndIndents) {
  const auto lines = text::split(plannerInstructions(), "\n");
  ASSERT_EQ(lines.size(), 53u);
  EXPECT_TRUE(lines[0].starts_with("You are the planning component of an email assistant."));
  EXPECT_EQ(lines[2], "STEP TYPES (each step has a unique \"stepId\": s1, s2, s3 ...)");
  EXPECT_EQ(lines[23], "RULES");
  EXPECT_TRUE(lines[24].starts_with("1. Add a filter ONLY if the user asked for it."));
  EXPECT_TRUE(lines[52].starts_with("15. \"Send / write / email <address> ...\""));
  for (const std::size_t empty : {1u, 15u, 20u, 22u}) EXPECT_EQ(lines[empty], "") << empty;
  // Rules 10, 12 and 14 continue on lines indented by four spaces.
  const std::set<std::size_t> indented = {34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 47, 50, 51};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].starts_with("    "), indented.contains(i)) << "line " << i + 1;
    EXPECT_FALSE(lines[i].starts_with("     ")) << "line " << i + 1;
  }
}

}  // namespace
}  // namespace velmora
