/*
 * Checks the guards around labels: turning label searches into topic searches when the label is
 * the move's destination or holds no emails, cutting off a trailing request to delete the emptied
 * label, finding the one existing label a request deletes, and appending a delete_label step.
 * Tests start from richContext, with the label sizes given beside its using line, then change
 * sizes or drop the label list to show when a guard stands aside. Results carry the rewritten
 * steps plus notes, a deleted label name or a note asking for one.
 */
#include "core/planning/label_guards.hpp"

#include <gtest/gtest.h>

#include "tests/core/planning/guard_test_support.hpp"
#include "tests/core/planning/planner_test_support.hpp"

namespace velmora {
namespace {

using testing_support::json;
using testing_support::richContext;  // Invoices 12, Receipts 1, Old stuff 0, Travel unknown

TEST(LabelGuardsTest, SearchesInsideTheDestinationOrAnEmptyLabelBecomeTopicSearches) {
  const PlannerContext context = richContext();
  const Json filing = json(R"([
    {"type":"search_emails","stepId":"s1","query":{"label":"invoices","limit":500}},
    {"type":"move_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1"},
     "destinationLabel":"Invoices"}])");
  // Searching inside Invoices while moving into Invoices is turned around: the label, matched case
  // aside, becomes a topic with the listed spelling Invoices, the limit stays, and one note
  // explains the change.
  const auto filed = rewriteLabelSearches(filing, "file my invoices", context);
  EXPECT_EQ(filed.steps[0]["query"], json(R"({"limit":500,"topic":"Invoices"})"));
  EXPECT_EQ(filed.notes, std::vector<std::string>{
                             "I searched for emails about \"Invoices\" rather than inside that "
                             "label, since that is where they are going."});

  const Json inEmpty = json(R"([
    {"type":"count_emails","stepId":"s1","query":{"label":"Old stuff","topic":"travel plans"}},
    {"type":"move_emails","stepId":"s2","target":{"kind":"query","query":{"label":"Old stuff",
     "limit":5}},"destinationLabel":"Travel"}])");
  // Old stuff has 0 emails, so both queries lose the label; the count query keeps its own topic,
  // while the move target's query, which had none, takes the label name as its topic, and one note
  // covers both.
  const auto rewritten = rewriteLabelSearches(inEmpty, "how many travel plans are there", context);
  EXPECT_EQ(rewritten.steps[0]["query"], json(R"({"topic":"travel plans"})"));
  EXPECT_EQ(rewritten.steps[1]["target"]["query"], json(R"({"limit":5,"topic":"Old stuff"})"));
  EXPECT_EQ(rewritten.notes,
            std::vector<std::string>{"Your label \"Old stuff\" has no emails, so I searched for "
                                     "emails about \"Old stuff\" instead."});

  // The user named the empty label; no label list; a label that holds emails.
  EXPECT_EQ(rewriteLabelSearches(inEmpty, "what is in old stuff", context).steps, inEmpty);
  PlannerContext noLabels = context;
  // Without a label list even the destination case is left alone.
  noLabels.existingLabelNames.reset();
  EXPECT_EQ(rewriteLabelSearches(filing, "file my invoices", noLabels).steps, filing);
  const Json receipts =
      json(R"([{"type":"search_emails","stepId":"s1","query":{"label":"Receipts","limit":5}}])");
  // Receipts holds 1 email and is not a destination, so no note is produced.
  EXPECT_TRUE(rewriteLabelSearches(receipts, "show receipts", context).notes.empty());
}

TEST(LabelGuardsTest, ATrailingEmptyLabelDeletionIsCutOff) {
  struct Case {
    const char* request;
    const char* rest;
    bool deletion;
  };
  // Only a deletion that follows other words after a joining "and" or ", then" is cut off,
  // trailing full stop included; a request that is only the deletion, or that starts with "please
  // and then", is kept whole and not flagged, and a request with no deletion is not flagged
  // either.
  const Case cases[] = {
      {"Move the newsletters to Archive-2023 and delete the empty label",
       "Move the newsletters to Archive-2023", true},
      {"move them to Receipts, then delete the now-empty label.", "move them to Receipts", true},
      {"delete the empty label", "delete the empty label", false},
      {"please and then remove the unused folders", "please and then remove the unused folders",
       false},
      {"show me the invoices", "show me the invoices", false},
  };
  for (const Case& c : cases) {
    const auto split = splitLabelDeletion(c.request);
    EXPECT_EQ(split.request, c.rest) << c.request;
    EXPECT_EQ(split.deleteEmptyLabel, c.deletion) << c.request;
  }
}

TEST(LabelGuardsTest, FindsTheOneExistingLabelARequestDeletes) {
  struct Case {
    const char* request;
    std::optional<std::string> label;
  };
  // A label is found after "the label", inside curly quotes, or before "label"; "empty" or
  // "unused" resolves to the one label at 0 emails, Old stuff. A name not in the list, removing a
  // label from emails, "delete all emails label", a word such as old that names no label, and a
  // request to show rather than delete all give no result.
  const Case cases[] = {
      {"delete the label Receipts", "Receipts"},
      {"Delete the label called \u201cTravel\u201d.", "Travel"},
      {"delete the Receipts label", "Receipts"},
      {"remove the empty folder", "Old stuff"},
      {"please get rid of my unused labels", "Old stuff"},
      {"delete the label from these emails", std::nullopt},
      {"delete all emails label", std::nullopt},
      {"delete the label Groceries", std::nullopt},
      {"delete the old label", std::nullopt},
      {"show me the label Receipts", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findLabelToDelete(c.request, richContext()), c.label) << c.request;
  }

  // With Travel also at 0 there are two empty labels, so "the empty label" picks neither.
  PlannerContext twoEmpty = richContext();
  (*twoEmpty.existingLabelSizes)["Travel"] = 0;
  EXPECT_EQ(findLabelToDelete("delete the empty label", twoEmpty), std::nullopt);
  // Without a label list even an exact name is not accepted.
  PlannerContext noLabels = richContext();
  noLabels.existingLabelNames.reset();
  EXPECT_EQ(findLabelToDelete("delete the label Receipts", noLabels), std::nullopt);
}

// Old stuff now holds 4 and Archive-2023 joins the list as the label the move takes emails from,
// found from its lower-case spelling in the query.
TEST(LabelGuardsTest, TheEmptyLabelIsDeletedOnlyWhenExactlyOneQualifies) {
  PlannerContext context = richContext();
  (*context.existingLabelSizes)["Old stuff"] = 4;
  context.existingLabelNames->push_back("Archive-2023");
  const Json moving = json(R"([
    {"type":"move_emails","stepId":"s2","target":{"kind":"query","query":{"label":"archive-2023",
     "limit":50}},"destinationLabel":"Travel"}])");
  const auto deletion = appendEmptyLabelDeletion(moving, context);
  EXPECT_EQ(deletion.deletedLabel, "Archive-2023");
  EXPECT_FALSE(deletion.note);
  // The appended step takes the id after the last step, s3 after s2, and the listed spelling of
  // the label.
  EXPECT_EQ(deletion.steps[1],
            json(R"({"type":"delete_label","stepId":"s3","labelName":"Archive-2023"})"));

  (*context.existingLabelSizes)["Travel"] = 0;  // a second candidate
  // With two candidates the steps come back unchanged and the note asks the user for the name.
  const auto unclear = appendEmptyLabelDeletion(moving, context);
  EXPECT_EQ(unclear.steps, moving);
  EXPECT_EQ(unclear.note,
            "I could not tell which label to delete, so tell me its name and I will delete it.");
}

}  // namespace
}  // namespace velmora
