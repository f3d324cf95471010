/*
 * Checks composePlanSummary, which rewords the model's summary to match what the guards changed: a
 * question answered by reading emails, search limits capped to 25, a label to delete after the
 * move, and notes appended in parentheses. Each case gives a summary and the changes and compares
 * the exact sentence that comes out.
 */
#include "core/planning/plan_summary.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(PlanSummaryTest, TheSummaryTellsWhatTheCorrectionsChanged) {
  struct Case {
    const char* summary;
    SummaryChanges changes;
    const char* expected;
  };
  // For a question answered by summary, an empty summary or a one-step plan gets the fixed reply,
  // while a longer plan keeps its summary and adds a "Then" sentence; otherwise an empty summary
  // stays empty whatever else changed.
  const Case cases[] = {
      {"I will show them.", {}, "I will show them."},
      {"",
       {.answeredBySummary = true, .stepCount = 2},
       "I will read those emails to answer your question."},
      {"I will find the quote.",
       {.answeredBySummary = true, .stepCount = 1},
       "I will read those emails to answer your question."},
      {"I will find the quote.",
       {.answeredBySummary = true, .stepCount = 2},
       "I will find the quote. Then I will read them to answer your question."},
      // Only the limits that were lowered change; years and other numbers stay.
      {"I will show your 500 emails, the oldest from 1970 and 2001, not 5, 12345 or 500.5.",
       {.searchesCapped = true, .cappedLimits = {500}},
       "I will show your 25 emails, the oldest from 1970 and 2001, not 5, 12345 or 500.5."},
      {"I will show your newest emails from 2001.",
       {.searchesCapped = true, .cappedLimits = {100}},
       "I will show your newest emails from 2001."},
      {"I will move the newsletters.",
       {.deletedLabel = "Archive-2023", .notes = {"Note one.", "Note two."}},
       "I will move the newsletters. Then I will delete the label \"Archive-2023\" once it has "
       "no emails. (Note one. Note two.)"},
      {"", {.searchesCapped = true, .deletedLabel = "X", .notes = {"Note."}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composePlanSummary(c.summary, c.changes), c.expected) << c.summary;
  }
}

}  // namespace
}  // namespace velmora
