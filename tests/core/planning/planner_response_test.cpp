/*
 * Checks the planner's response contract: the JSON schema sent to the model must match a fixture
 * exactly, a reply may hold either steps or a clarificationQuestion, and checkPlannerResponse
 * reports each problem at a dotted path with messages such as Required or Expected string,
 * received number.
 */
#include "core/planning/planner_response.hpp"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::ElementsAre;

TEST(PlannerResponse, SchemaMatchesTheWrittenContract) {
  std::ifstream file(VELMORA_TEST_FIXTURES "/planner_response_schema.json");
  ASSERT_TRUE(file) << "fixture missing";
  const Json expected = Json::parse(file);
  // Compared as text so that member order counts too.
  EXPECT_EQ(plannerResponseSchema().dump(2), expected.dump(2));
}

// Turns each problem into text rooted at output, the name used when the whole answer is at fault.
std::vector<std::string> problemsOf(const Json& answer) {
  std::vector<std::string> described;
  for (const auto& problem : checkPlannerResponse(answer).problems) {
    described.push_back(schema::describe(problem, "output"));
  }
  return described;
}

TEST(PlannerResponse, LetsTheModelAskInsteadOfPlanning) {
  // An empty summary and empty steps are accepted when a question is given.
  const auto question = checkPlannerResponse(
      {{"summaryForUser", ""}, {"steps", Json::array()}, {"clarificationQuestion", "Which one?"}});
  ASSERT_TRUE(question.response);
  EXPECT_EQ(question.response->clarificationQuestion, "Which one?");
  EXPECT_TRUE(question.response->steps.empty());

  const auto plan = checkPlannerResponse(
      {{"summaryForUser", "Showing."},
       {"steps", {{{"type", "search_emails"}, {"stepId", "s1"}, {"query", {{"limit", 5}}}}}}});
  ASSERT_TRUE(plan.response);
  EXPECT_EQ(plan.response->steps.at(0).query->limit, 5);
  // A plain plan has no question at all, not an empty one.
  EXPECT_EQ(plan.response->clarificationQuestion, std::nullopt);
}

TEST(PlannerResponse, ReportsProblemsAtTheirPaths) {
  Json many = Json::array();
  // 21 steps, one more than the 20 allowed; only the length problem comes back, not the repeated
  // s1 ids.
  for (int index = 0; index < 21; ++index) {
    many.push_back({{"type", "create_label"}, {"stepId", "s1"}, {"labelName", "A"}});
  }
  EXPECT_THAT(problemsOf({{"summaryForUser", "x"}, {"steps", many}}),
              ElementsAre("steps: Array must contain at most 20 element(s)"));
  // Several problems come back in order: the missing summary, the show step's missing target, and
  // a number where a string belongs.
  EXPECT_THAT(problemsOf({{"steps", {{{"type", "show_emails"}, {"stepId", "s1"}}}},
                          {"clarificationQuestion", 3}}),
              ElementsAre("summaryForUser: Required", "steps.0.target: Required",
                          "clarificationQuestion: Expected string, received number"));
  // A bare string is reported at the root name output.
  EXPECT_THAT(problemsOf("plan"), ElementsAre("output: Expected object, received string"));
}

}  // namespace
}  // namespace velmora
