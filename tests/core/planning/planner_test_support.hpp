#pragma once

#include "core/planning/planner_context.hpp"

namespace velmora::testing_support {

// A conversation that has shown five emails ("t1-s1"), counted twelve ("t2-s1"), shown three
// from John ("t3-s1", with a discarded reply draft for emails 1 and 3) and saved two drafts.
inline PlannerContext richContext() {
  PlannerContext context;
  context.nowIso = "2026-12-15T09:30:00.000Z";
  context.timeZone = "Europe/Berlin";
  context.existingLabelNames = {{"Invoices", "Receipts", "Old stuff", "Travel"}};
  context.existingLabelSizes = {{{"Invoices", 12}, {"Receipts", 1}, {"Old stuff", 0}}};
  context.uploadedDocumentNames = {"prices.pdf", "terms.docx"};
  context.previousResults = {
      {.stepId = "t1-s1", .description = "I will show your last 5 emails.", .count = 5},
      {.stepId = "t2-s1",
       .description = "I will count your unread emails.",
       .count = 12,
       .notShownYet = true},
      {.stepId = "t3-s1",
       .description = "I will show the emails from John.",
       .count = 3,
       .pendingDraftInstruction = "confirm the meeting"},
  };
  context.previousDraftBatches = {{.stepId = "t3-s2", .description = "drafts", .count = 2}};
  context.recentUserRequests = {"show me my last 5 emails", "how many unread emails do I have?"};
  context.respondingTo =
      RespondingTo{.stepId = "t3-s1", .description = "emails 1, 3", .positions = {1, 3}};
  context.justSummarized = JustSummarized{.stepId = "t1-s1", .description = "emails 1, 2"};
  context.pendingClarification = PendingClarification{.originalRequest = "delete the old ones",
                                                      .question = "Which emails should I delete?"};
  return context;
}

// Nothing remembered yet: the first message of a conversation.
inline PlannerContext emptyContext() {
  PlannerContext context;
  context.nowIso = "2026-12-15T09:30:00.000Z";
  return context;
}

}  // namespace velmora::testing_support
