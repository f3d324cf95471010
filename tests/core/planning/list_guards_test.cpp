/*
 * Checks the guards that tie a request to earlier numbered lists and to the questions it asks:
 * pointing position picks at the list the user means, moving stale picks to the latest list,
 * dropping repeated steps, and replacing question plans with a summarize_emails step. Most cases
 * wrap a target in the one-step trash plan from trashStep and run against twoLists, so only the
 * target differs between input and expectation.
 */
#include "core/planning/list_guards.hpp"

#include <gtest/gtest.h>

#include "tests/core/planning/guard_test_support.hpp"
#include "tests/core/planning/planner_test_support.hpp"

namespace velmora {
namespace {

using testing_support::json;

// Lists of 5 invoices ("t1-s1") and then 3 emails from Sarah ("t2-s1").
PlannerContext twoLists() {
  // t2-s1 is the latest shown list; t3-s1 is marked not shown yet, so the cases below expect no
  // position pick to be aimed at it.
  PlannerContext context = testing_support::emptyContext();
  context.previousResults = {
      {.stepId = "t1-s1", .description = "I will show your invoices.", .count = 5},
      {.stepId = "t2-s1", .description = "I will show the emails from Sarah.", .count = 3},
      {.stepId = "t3-s1", .description = "I will count them.", .count = 9, .notShownYet = true},
  };
  return context;
}

// Wraps a target written as JSON text in a single trash_emails step s1.
Json trashStep(const char* target) {
  return Json::array({{{"type", "trash_emails"}, {"stepId", "s1"}, {"target", json(target)}}});
}

TEST(ListGuardsTest, PositionPicksPointAtTheListTheUserMeans) {
  struct Case {
    const char* request;
    const char* target;
    const char* expected;
  };
  // "The first two" gives positions 1 and 2; a bare "second one" moves to the latest list t2-s1,
  // while "earlier list" or a word from a list's description such as invoices keeps t1-s1; "the
  // last one" becomes the size of t2-s1, position 3.
  const Case cases[] = {
      {"delete the first two from the earlier list", R"({"kind":"resultOfStep","stepId":"t1-s1"})",
       R"({"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":[1,2]}})"},
      {"delete the second one", R"({"kind":"resultOfStep","stepId":"t1-s1"})",
       R"({"kind":"resultOfStep","stepId":"t2-s1","pick":{"positions":[2]}})"},
      {"delete the second invoices one", R"({"kind":"resultOfStep","stepId":"t1-s1"})",
       R"({"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":[2]}})"},
      {"delete the last one",
       R"({"kind":"resultOfStep","stepId":"t2-s1","pick":{"positions":[1]}})",
       R"({"kind":"resultOfStep","stepId":"t2-s1","pick":{"positions":[3]}})"},
      // No positions in the words, a pick with more than positions, a list never shown.
      {"delete the ones from Sarah", R"({"kind":"resultOfStep","stepId":"t1-s1"})",
       R"({"kind":"resultOfStep","stepId":"t1-s1"})"},
      {"delete the second one",
       R"({"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":[2],"isUnread":true}})",
       R"({"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":[2],"isUnread":true}})"},
      {"delete the second one", R"({"kind":"resultOfStep","stepId":"t3-s1"})",
       R"({"kind":"resultOfStep","stepId":"t3-s1"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retargetPositionPicks(trashStep(c.target), c.request, twoLists()),
              trashStep(c.expected))
        << c.request;
  }
}

TEST(ListGuardsTest, StalePositionPicksMoveToTheLatestListWhenTheyFit) {
  struct Case {
    const char* request;
    const char* positions;
    const char* expectedList;
  };
  // A pick on t1-s1 moves to t2-s1 only when its positions fit the 3 emails there and the request
  // does not name the older list, as "earlier list" or "invoices" do; an empty position list also
  // stays.
  const Case cases[] = {
      {"archive 2", "[2]", "t2-s1"},
      {"archive 4", "[4]", "t1-s1"},  // past the latest list's 3 emails
      {"archive 2 from the earlier list", "[2]", "t1-s1"},
      {"archive 2 of the invoices", "[2]", "t1-s1"},
      {"archive them", "[]", "t1-s1"},
  };
  for (const Case& c : cases) {
    // Target and expectation differ only in stepId, so both are built around the same positions
    // text.
    const std::string target =
        std::string(R"({"kind":"resultOfStep","stepId":"t1-s1","pick":{"positions":)") +
        c.positions + "}}";
    const std::string expected = std::string(R"({"kind":"resultOfStep","stepId":")") +
                                 c.expectedList + R"(","pick":{"positions":)" + c.positions + "}}";
    EXPECT_EQ(redirectStalePicks(trashStep(target.c_str()), c.request, twoLists()),
              trashStep(expected.c_str()))
        << c.request;
  }
}

TEST(ListGuardsTest, RepeatedStepsAreDroppedUnlessAnotherStepNeedsThem) {
  const Json twice = json(R"([{"type":"search_emails","stepId":"s1","query":{"limit":5}},
                              {"type":"search_emails","stepId":"s2","query":{"limit":5}}])");
  // s2 repeats s1 apart from its id, so only s1 is kept.
  EXPECT_EQ(removeDuplicateSteps(twice),
            json(R"([{"type":"search_emails","stepId":"s1","query":{"limit":5}}])"));

  // Once s3 refers to s2, dropping s2 would leave that reference with nothing to point at, so both
  // searches stay.
  Json used = twice;
  used.push_back(json(
      R"({"type":"archive_emails","stepId":"s3","target":{"kind":"resultOfStep","stepId":"s2"}})"));
  EXPECT_EQ(removeDuplicateSteps(used), used);

  // An item that is not a step makes the guard return the whole array unchanged, duplicate
  // included.
  Json odd = twice;
  odd.push_back("not a step");
  EXPECT_EQ(removeDuplicateSteps(odd), odd);
}

TEST(ListGuardsTest, QuestionsAreAnsweredByReadingTheEmails) {
  const char* summaryOfLatest = R"([{"type":"summarize_emails","stepId":"s1",
      "target":{"kind":"resultOfStep","stepId":"t2-s1"},"instruction":"%"}])";
  struct Case {
    const char* request;
    const char* steps;
    const char* expected;  // % stands for the question
    bool replaced;
  };
  // "How much did they quote?" turns a text search into one summary of the latest list t2-s1, and
  // plans that only show t2-s1, directly or through a chained show, are replaced the same way; a
  // sender search for Acme is kept and a summary of its result is appended as s3. A request that
  // is not a question, or a plan holding a non-step item, is left alone.
  const Case cases[] = {
      {"How much did they quote?",
       R"([{"type":"search_emails","stepId":"s1","query":{"text":"$500","limit":5}}])",
       summaryOfLatest, true},
      {"what are these about?",
       R"([{"type":"show_emails","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t2-s1"}}])",
       summaryOfLatest, true},
      {"which ones are urgent?",
       R"([{"type":"show_emails","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t2-s1"}},
           {"type":"show_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1"}}])",
       summaryOfLatest, true},
      {"how much is the invoice from Acme?",
       R"([{"type":"search_emails","stepId":"s2","query":{"fromContains":"Acme","limit":1}}])",
       R"([{"type":"search_emails","stepId":"s2","query":{"fromContains":"Acme","limit":1}},
           {"type":"summarize_emails","stepId":"s3","target":{"kind":"resultOfStep","stepId":"s2"},
            "instruction":"%"}])",
       true},
      {"show me the invoices",
       R"([{"type":"show_emails","stepId":"s1","target":{"kind":"resultOfStep","stepId":"t2-s1"}}])",
       nullptr, false},
      {"what did Acme send?", R"([{"type":"search_emails","stepId":"s1","query":{"limit":1}}, 3])",
       nullptr, false},
  };
  for (const Case& c : cases) {
    const Json steps = json(c.steps);
    // Cases that expect no change reuse their own input as the expectation.
    std::string expected = c.expected ? c.expected : c.steps;
    // Only the first % is replaced, and each template holds exactly one.
    if (const auto at = expected.find('%'); at != std::string::npos)
      expected.replace(at, 1, c.request);
    // The request gets a leading space while the expected instruction is the bare question, so the
    // guard must trim it; the last argument names the latest shown list.
    const auto answered = answerQuestionsBySummary(steps, std::string(" ") + c.request, "t2-s1");
    EXPECT_EQ(answered.steps, json(expected)) << c.request;
    EXPECT_EQ(answered.replaced, c.replaced) << c.request;
  }
}

}  // namespace
}  // namespace velmora
