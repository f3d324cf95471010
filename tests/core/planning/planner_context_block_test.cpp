/*
 * Checks the context text the planner sends: the block for richContext must equal a fixture file,
 * an empty conversation must produce its stated empty-case lines, and the system message must be
 * the instructions, a CONTEXT heading, then the block.
 */
#include "core/planning/planner_context_block.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/planning/planner_instructions.hpp"
#include "tests/core/planning/planner_test_support.hpp"

namespace velmora {
namespace {

using testing_support::emptyContext;
using testing_support::richContext;

// Reads a fixture from the VELMORA_TEST_FIXTURES directory and drops one trailing newline, so a
// file saved with a final newline still compares equal.
std::string fixture(const char* name) {
  std::ifstream file(std::string(VELMORA_TEST_FIXTURES) + "/" + name);
  std::stringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Boundaries come from the context's own time and zone, with UTC when no zone is set.
DateBoundaries boundariesOf(const PlannerContext& context) {
  return computeDateBoundaries(*time::parseIso(context.nowIso), context.timeZone.value_or("UTC"));
}

TEST(PlannerContextBlockTest, RichContextMatchesTheFixtureLineForLine) {
  const PlannerContext context = richContext();
  EXPECT_EQ(plannerContextBlock(context, boundariesOf(context)),
            fixture("planner_context_block.txt"));
}

TEST(PlannerContextBlockTest, EmptyConversationSaysSoAndLeavesEmptyLines) {
  PlannerContext context = emptyContext();
  context.allowSameTurnDraftAndSend = true;
  // An empty but present label list is expected to print the same line as no list at all.
  context.existingLabelNames = std::vector<std::string>{};
  const std::string block = plannerContextBlock(context, boundariesOf(context));
  // Sections with nothing to show stay as empty lines, which gives the four blank lines before the
  // documents line.
  const std::string tail = block.substr(block.find("\nNo label list is available."));
  EXPECT_EQ(tail,
            "\nNo label list is available.\n"
            "There are no earlier results in this conversation.\n"
            "There are no earlier reviewed draft batches in this conversation.\n"
            "This user has turned ON the setting that allows drafting and sending in the SAME "
            "message.\n\n\n\n\n"
            "No documents have been uploaded.");
  EXPECT_TRUE(
      block.starts_with("Current date and time: 2026-12-15T09:30:00.000Z.\n"
                        "Date boundaries in the user's time zone (UTC), already"));
}

TEST(PlannerContextBlockTest, SystemMessageIsInstructionsThenContext) {
  const PlannerContext context = emptyContext();
  const std::string message = plannerSystemMessage(context, boundariesOf(context));
  EXPECT_EQ(message, std::string(plannerInstructions()) + "\n\nCONTEXT\n" +
                         plannerContextBlock(context, boundariesOf(context)));
  // Spot checks that a rule heading and an indented example line survive in the joined message.
  EXPECT_NE(message.find("\nRULES\n1. Add a filter"), std::string::npos);
  EXPECT_NE(message.find("\n    \"The first/second/third one\""), std::string::npos);
}

}  // namespace
}  // namespace velmora
