/*
 * Runs many random plans over the demo mailbox and checks two properties. A seeded mt19937 makes
 * each sequence of plans repeatable. In the first property every confirmation is declined, and
 * messages, labels, drafts, sent drafts and the audit log must stay untouched. In the second
 * everything is approved as shown and the returned undo actions are run in reverse, which must
 * restore the snapshot every round. A last test wraps the mailbox in FailingMailbox to see how
 * refused messages appear in step reports, undo actions and audit entries.
 */
#include <random>

#include "tests/core/execution/executor_fixture.hpp"
#include "tests/core/execution/failing_mailbox.hpp"

namespace velmora::testing {
namespace {

using ExecutorPropertiesTest = ExecutorFixture;

// A random valid plan of searches and changes over the demo mailbox.
std::string randomPlan(std::mt19937& random) {
  // Every query carries a small limit, so one change step touches at most six messages.
  const std::vector<std::string> queries = {R"({"limit":3})", R"({"isUnread":true,"limit":4})",
                                            R"({"subjectContains":"Project C","limit":5})",
                                            R"({"label":"IMPORTANT","limit":6})",
                                            R"({"fromContains":"john","limit":2})"};
  const std::vector<std::string> changes = {
      R"("type":"archive_emails")", R"("type":"trash_emails")",
      R"("type":"mark_read_state","markAsRead":true)",
      R"("type":"mark_read_state","markAsRead":false)",
      R"("type":"move_emails","destinationLabel":"Follow up")"};
  // Draws a uniform index over the whole list; the list must be non-empty or size() - 1 wraps
  // around.
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  // Every plan starts with search s1, so resultOfStep targets always have a list to refer to.
  std::string steps = R"({"type":"search_emails","stepId":"s1","query":)" + pick(queries) + "}";
  // One to four change steps follow, numbered c0 upward; for example, a count of 2 gives steps s1,
  // c0 and c1.
  const int count = std::uniform_int_distribution<int>(1, 4)(random);
  for (int i = 0; i < count; ++i) {
    // With even odds, a change takes positions 1 and 2 of s1's list, or else a fresh query from
    // the menu.
    const std::string target =
        std::uniform_int_distribution<int>(0, 1)(random) == 0
            ? R"({"kind":"resultOfStep","stepId":"s1","pick":{"positions":[1,2]}})"
            : R"({"kind":"query","query":)" + pick(queries) + "}";
    // The change fragments have no braces of their own; they are wrapped here together with stepId
    // and target.
    steps += ",{" + pick(changes) + R"(,"stepId":"c)" + std::to_string(i) + R"(","target":)" +
             target + "}";
  }
  return R"({"summaryForUser":"x","steps":[)" + steps + "]}";
}

TEST_F(ExecutorPropertiesTest, DecliningEverythingChangesNothing) {
  std::mt19937 random(7);
  // Taken once before all 40 rounds, so a change left by any round shows up at the end.
  const auto before = snapshot();
  for (int round = 0; round < 40; ++round) {
    ExecutorOptions o = options();
    // Replaces the fixture's scripted confirm, so every request in every round is refused.
    o.confirm = decline;
    run(randomPlan(random), o);
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(audits.empty());
  // Declined moves must not leave the "Follow up" label behind either.
  EXPECT_TRUE(mailbox->listLabelNames().empty());
  EXPECT_TRUE(mailbox->drafts().empty());
  EXPECT_TRUE(mailbox->sentDraftIds().empty());
}

TEST_F(ExecutorPropertiesTest, UndoingEveryApprovedChangeRestoresTheMailbox) {
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    // Taken each round, so a mismatch is pinned to the round that caused it.
    const auto before = snapshot();
    const ExecutionResult result = run(randomPlan(random));
    // Undone newest first, because later steps may act on messages earlier steps changed (archive,
    // then trash the same one). Each undo must see the state its own step left behind.
    for (auto undo = result.undoActions.rbegin(); undo != result.undoActions.rend(); ++undo) {
      undo->run();
    }
    // Fatal, so the test stops at the first round that differs and prints its number.
    ASSERT_EQ(snapshot(), before) << "round " << round;
  }
}

TEST_F(ExecutorPropertiesTest, PerMessageFailuresAreReportedAndNeverUndone) {
  // Both runs below target these same three messages through a query with limit 3; the first run
  // changes nothing, so the second sees the same three.
  const auto three = mailbox->searchEmails({.limit = 3});
  ExecutorOptions o = options();
  // State still lives in the shared demo mailbox; only the change calls for these ids are refused.
  o.mailProvider = std::make_shared<FailingMailbox>(
      mailbox, std::set<std::string>{three[0].id, three[1].id, three[2].id});
  ExecutionResult result = run(R"({"summaryForUser":"x","steps":[
    {"type":"archive_emails","stepId":"s1","target":{"kind":"query","query":{"limit":3}}}]})",
                               o);
  // With no message changed, the step fails and offers no undo, yet one audit entry still records
  // 0 succeeded and 3 failed.
  EXPECT_EQ(result.stepReports[0].status, "failed");
  EXPECT_EQ(result.stepReports[0].message, "Archived 0 emails; 3 failed (see details).");
  EXPECT_EQ(result.stepReports[0].failures->size(), 3u);
  EXPECT_TRUE(result.undoActions.empty());
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_EQ(audits[0].succeededCount, 0);
  EXPECT_EQ(audits[0].failedCount, 3);

  // Now only the middle message fails. The step completes, the undo covers just the two that
  // moved, and the audit note names the refused one with FailingMailbox's reason.
  o.mailProvider = std::make_shared<FailingMailbox>(mailbox, std::set<std::string>{three[1].id});
  result = run(R"({"summaryForUser":"x","steps":[
    {"type":"trash_emails","stepId":"s1","target":{"kind":"query","query":{"limit":3}}}]})",
               o);
  EXPECT_EQ(result.stepReports[0].status, "completed");
  EXPECT_EQ(result.stepReports[0].message, "Moved to Trash: 2 emails; 1 failed (see details).");
  ASSERT_EQ(result.undoActions.size(), 1u);
  EXPECT_EQ(result.undoActions[0].description, "Restore 2 emails from Trash");
  // The activity entry names the one that failed, and why.
  ASSERT_EQ(audits.size(), 2u);
  EXPECT_EQ(audits[1].note,
            "Failed: \"" + three[1].subject + "\" (The mail service refused this change.)");
}

}  // namespace
}  // namespace velmora::testing
