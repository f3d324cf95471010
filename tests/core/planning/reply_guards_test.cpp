/*
 * Each test hands a guard a one-step draft_replies plan and the user's request, then compares the
 * returned plan with one built by the same helper. Only the instruction, and for the merge test
 * the target's pick, can differ between them. carryToneIntoReplies and
 * applyDefaultReplyInstruction look only at the request text. mergePendingDraftInstruction also
 * reads richContext, where step "t3-s1" holds the discarded draft wording "confirm the meeting"
 * and the reply was to positions 1 and 3.
 */
#include "core/planning/reply_guards.hpp"

#include <gtest/gtest.h>

#include "tests/core/planning/guard_test_support.hpp"
#include "tests/core/planning/planner_test_support.hpp"

namespace velmora {
namespace {

using testing_support::json;

// Input and expected plans both come from here, so an equality check can only fail on the
// instruction or on members a guard adds. The target defaults to list "t1-s1".
Json draftReplies(std::string_view instruction, std::string_view listKey = "t1-s1") {
  return Json::array({{{"type", "draft_replies"},
                       {"stepId", "s1"},
                       {"target", {{"kind", "resultOfStep"}, {"stepId", listKey}}},
                       {"instruction", instruction}}});
}

TEST(ReplyGuardsTest, ToneSentencesAreCarriedIntoInstructionsWithoutATone) {
  struct Case {
    const char* request;
    const char* instruction;
    const char* expected;
  };
  // The tone sentence is appended, with a full stop added, only when the instruction lacks it. In
  // the third case "Accept the offer " plus "keep it warm" gives "Accept the offer keep it warm.".
  // An instruction that already names a tone ("politely"), one that already contains the sentence,
  // or a request with no separate tone sentence is returned unchanged.
  const Case cases[] = {
      {"Reply to them. Make it sound more formal.", "Say yes",
       "Say yes Make it sound more formal."},
      {"Reply to them. Make it sound more formal.", "Say yes politely", "Say yes politely"},
      {"reply to John\nkeep it warm", "Accept the offer ", "Accept the offer keep it warm."},
      {"Reply and say no; keep it short", "say no, keep it short", "say no, keep it short"},
      {"Reply to them and say yes.", "Say yes", "Say yes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(carryToneIntoReplies(draftReplies(c.instruction), c.request),
              draftReplies(c.expected))
        << c.request;
  }
}

TEST(ReplyGuardsTest, ABareReplyGetsTheDefaultInstruction) {
  struct Case {
    const char* request;
    bool bare;
  };
  // A bare reply names which emails to answer but not what to say; "reply to John" and "show me 2
  // and 3" are not bare.
  const Case cases[] = {
      {"reply to 2 and 3", true},
      {"Please respond to all of them, thanks", true},
      {"ok, write back to the first one", true},
      {"reply to 2 and 3 and say I accept", false},
      {"reply to John", false},
      {"show me 2 and 3", false},
  };
  for (const Case& c : cases) {
    const Json expected =
        c.bare ? draftReplies("Write a polite, brief reply.") : draftReplies("Tell them I accept");
    EXPECT_EQ(applyDefaultReplyInstruction(draftReplies("Tell them I accept"), c.request), expected)
        << c.request;
  }
}

TEST(ReplyGuardsTest, RefiningADiscardedDraftKeepsItsWordingAndEmails) {
  const PlannerContext context = testing_support::richContext();  // t3-s1, emails 1 and 3
  const auto mergedFor = [&](const char* request, const char* instruction) {
    return mergePendingDraftInstruction(draftReplies(instruction, "t3-s1"), request, context);
  };

  // The pending wording comes first, then the request, then a fixed shortening sentence, and the
  // pick is restored from respondingTo.
  Json shorter = draftReplies(
      "confirm the meeting make them shorter Make each reply noticeably shorter: one or two "
      "short sentences after the greeting.",
      "t3-s1");
  shorter[0]["target"]["pick"] = {{"positions", {1, 3}}};
  EXPECT_EQ(mergedFor("make them shorter", "make them shorter"), shorter);

  // The request text "for the date, use Friday" replaces the planner's shorter "use Friday" after
  // the pending wording.
  Json about = draftReplies("confirm the meeting for the date, use Friday", "t3-s1");
  about[0]["target"]["pick"] = {{"positions", {1, 3}}};
  EXPECT_EQ(mergedFor("for the date, use Friday", "use Friday"), about);

  // Changing which emails, or a plan that already carries everything, stays as it is.
  EXPECT_EQ(mergedFor("only the first", "make it shorter"),
            draftReplies("make it shorter", "t3-s1"));
  // A plan that already carries the pending wording and pick is not merged a second time.
  EXPECT_EQ(mergePendingDraftInstruction(about, "sound warmer", context), about);

  // With two draft steps the merge is skipped and the plan comes back unchanged.
  Json twoDrafts = draftReplies("x", "t3-s1");
  twoDrafts.push_back(draftReplies("y", "t3-s1")[0]);
  EXPECT_EQ(mergePendingDraftInstruction(twoDrafts, "make them shorter", context), twoDrafts);
}

}  // namespace
}  // namespace velmora
