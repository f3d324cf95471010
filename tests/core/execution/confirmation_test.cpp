/*
 * Tests buildConfirmationRequest and finalConfirmationOf, which turn a planned mail change into
 * the card the user approves: headline, explanation, warnings, per-line default ticks and the
 * number of confirmations needed. In these cases trash and send steps untick lines that look
 * important and need two confirmations, while the other actions keep every line ticked and need
 * one. finalConfirmationOf narrows a first-round request to the ids the user kept, rewriting the
 * headline for the new count while keeping the warnings and explanation.
 */
#include "core/execution/confirmation.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Every record shares one sender and received time; labels are optional and carry STARRED in the
// send test.
EmailRecord email(std::string id, std::string subject, std::vector<std::string> labels = {}) {
  EmailRecord record;
  record.id = std::move(id);
  record.from = {"Ana Ruiz", "ana@example.com"};
  record.subject = std::move(subject);
  record.receivedAt = "2026-12-14T10:00:00.000Z";
  record.labels = std::move(labels);
  return record;
}

// Only the middle subject has wording that gets flagged; it draws two reasons, urgent and legal.
const std::vector<EmailRecord> threeWithOneImportant = {
    email("m1", "Lunch?"), email("m2", "URGENT: statement of claim"), email("m3", "Photos")};

// Default ticks in request order, so {true, false, true} means only the second line is unticked.
std::vector<bool> ticks(const ConfirmationRequest& request) {
  std::vector<bool> result;
  for (const auto& item : request.emails) result.push_back(item.includedByDefault);
  return result;
}

TEST(BuildConfirmationRequest, TrashUnticksImportantEmailsAndAsksTwice) {
  const ConfirmationRequest request = buildConfirmationRequest(
      {.stepId = "s2", .action = "trash_emails", .emails = threeWithOneImportant});
  EXPECT_EQ(ticks(request), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(request.warnings, (std::vector<std::string>{
                                  "1 email looks important and is unticked. Tick it only if you "
                                  "are sure."}));
  // Trash needs a second, final round, built below by finalConfirmationOf.
  EXPECT_EQ(request.requiredConfirmations, 2);
  EXPECT_EQ(request.headline, "Move 3 emails to Trash");
  EXPECT_EQ(request.emails[0].fromDisplay, "Ana Ruiz <ana@example.com>");
  EXPECT_EQ(request.emails[1].importanceReasons,
            (std::vector<std::string>{"marked urgent", "looks like a legal matter"}));

  // Keeping m1 and m3 drops m2: the headline count becomes 2 and both remaining lines are ticked.
  const ConfirmationRequest final = finalConfirmationOf(request, {"m1", "m3"});
  EXPECT_EQ(final.headline, "Final confirmation: move 2 emails to Trash");
  EXPECT_EQ(ticks(final), (std::vector<bool>{true, true}));
  EXPECT_EQ(final.warnings, request.warnings);
  EXPECT_EQ(final.explanation, request.explanation);
}

// Only a mailbox that knows its Trash policy names it: the demo and IMAP mailboxes do not.
TEST(BuildConfirmationRequest, TrashNamesOnlyTheMailboxsOwnRetention) {
  const auto explanation = [](std::string retention) {
    return buildConfirmationRequest({.action = "trash_emails",
                                     .emails = threeWithOneImportant,
                                     .trashRetention = std::move(retention)})
        .explanation;
  };
  // A non-empty retention text goes in parentheses inside the explanation; an empty one leaves no
  // parentheses at all.
  EXPECT_EQ(explanation("Gmail empties Trash after 30 days"),
            "Emails go to Trash and can be restored from there (Gmail empties Trash after 30 "
            "days). Nothing is permanently deleted.");
  EXPECT_EQ(explanation(""),
            "Emails go to Trash and can be restored from there. Nothing is permanently deleted.");
}

TEST(BuildConfirmationRequest, OtherChangesKeepEveryLineTicked) {
  struct Case {
    ConfirmationInput input;
    std::string headline;
    std::vector<std::string> warnings;
  };
  // Archive and move warn about important lines but leave them ticked; the wording follows the
  // count, "1 email ... looks" and "2 emails ... look"; label actions carry no emails.
  const std::vector<Case> cases = {
      {{.action = "archive_emails", .emails = threeWithOneImportant},
       "Archive 3 emails",
       {"1 email in this list looks important."}},
      {{.action = "move_emails",
        .emails = {email("a", "tax audit"), email("b", "overdue invoice")},
        .destinationLabel = "Clients"},
       "Move 2 emails to the label \"Clients\"",
       {"2 emails in this list look important."}},
      {{.action = "mark_read_state", .emails = {email("a", "Hi")}, .markAsRead = false},
       "Mark 1 email as unread",
       {}},
      {{.action = "create_label", .labelName = "Receipts"}, "Create the label \"Receipts\"", {}},
      {{.action = "delete_label", .labelName = "Old"}, "Delete the empty label \"Old\"", {}},
  };
  for (const auto& c : cases) {
    const ConfirmationRequest request = buildConfirmationRequest(c.input);
    EXPECT_EQ(request.headline, c.headline);
    EXPECT_EQ(request.warnings, c.warnings) << c.headline;
    EXPECT_EQ(request.requiredConfirmations, 1);
    for (const auto& item : request.emails) EXPECT_TRUE(item.includedByDefault);
  }
}

TEST(BuildConfirmationRequest, SendingWarnsAboutImportantThreadsAndForeignDrafts) {
  ConfirmationInput input{.stepId = "s1", .action = "send_drafts"};
  input.drafts = {
      {.draftId = "draft-1",
       .toDisplay = "ana@example.com",
       .subject = "Re: Hello",
       .sourceEmail = email("m1", "Hello", {"STARRED"}),
       .bodyPreview = "Dear Ana"},
      {.draftId = "mailbox-draft-m9",
       .toDisplay = "bo@example.com",
       .subject = "Re: Hi",
       .sourceEmail = email("m9", "Hi", {"STARRED"}),
       .existingInMailbox = true},
  };
  const ConfirmationRequest request = buildConfirmationRequest(input);
  // Both source emails carry STARRED and neither subject looks important, yet both lines start
  // unticked.
  EXPECT_EQ(ticks(request), (std::vector<bool>{false, false}));
  EXPECT_EQ(request.warnings,
            (std::vector<std::string>{
                "2 emails replies are to a thread that looks important and are unticked. Tick "
                "them only if you are sure.",
                "Some of these drafts were already in your mailbox, not written here. Read the "
                "text under each one before you send."}));
  EXPECT_EQ(request.headline, "Send 2 emails");
  EXPECT_EQ(request.requiredConfirmations, 2);
  // For sending, the line shows the recipient after "To: " and the draft's bodyPreview as its
  // preview.
  EXPECT_EQ(request.emails[0].fromDisplay, "To: ana@example.com");
  EXPECT_EQ(request.emails[0].preview, "Dear Ana");
  // One kept draft id gives the singular "send 1 email".
  EXPECT_EQ(finalConfirmationOf(request, {"draft-1"}).headline, "Final confirmation: send 1 email");
}

}  // namespace
}  // namespace velmora
