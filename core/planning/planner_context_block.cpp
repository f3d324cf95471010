/*
 * Renders a PlannerContext and its date boundaries into the text the planning model reads as its
 * system message. Each helper in the anonymous namespace turns one part of the context into a line
 * or a group of lines. Required parts return a fixed sentence when they are empty, and optional
 * parts return an empty string. plannerContextBlock joins the results in a fixed order with line
 * breaks. plannerSystemMessage puts the unchanging instructions prefix ahead of that block.
 */
#include "core/planning/planner_context_block.hpp"

#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"
#include "core/planning/planner_instructions.hpp"

namespace velmora {
namespace {

std::string currentTimeLine(const PlannerContext& context) {
  // Without a zone the time is given bare, and the boundaries line below names UTC instead.
  if (!context.timeZone) return fmt::format("Current date and time: {}.", context.nowIso);
  return fmt::format("Current date and time: {} ({}).", context.nowIso, *context.timeZone);
}

// Each boundary is reused as the end of the period before it: yesterday ends at todayStart, last
// week at thisWeekStart and last month at thisMonthStart. This keeps each closed period ending
// where the next one begins.
std::string dateBoundaryLines(const DateBoundaries& b, const std::string& zone) {
  return fmt::format(
      "Date boundaries in the user's time zone ({}), already converted to UTC. Use these EXACT "
      "values for receivedAfter / receivedBefore:\n"
      "  - today: receivedAfter {}\n"
      "  - yesterday: receivedAfter {} AND receivedBefore {}\n"
      "  - this week (since Monday): receivedAfter {}\n"
      "  - last week: receivedAfter {} AND receivedBefore {}\n"
      "  - this month: receivedAfter {}\n"
      "  - last month: receivedAfter {} AND receivedBefore {}\n"
      "  - the last 7 days: receivedAfter {}",
      zone, b.todayStart, b.yesterdayStart, b.todayStart, b.thisWeekStart, b.lastWeekStart,
      b.thisWeekStart, b.thisMonthStart, b.lastMonthStart, b.thisMonthStart, b.sevenDaysAgo);
}

// A label with no known size is listed by name alone; zero reads as "(empty)", one is singular,
// and a size of 12 gives "Work (12 emails)".
std::string labelEntry(const PlannerContext& context, const std::string& name) {
  const auto size = labelSize(context, name);
  if (!size) return name;
  if (*size == 0) return name + " (empty)";
  if (*size == 1) return name + " (1 email)";
  return fmt::format("{} ({} emails)", name, *size);
}

std::string labelLine(const PlannerContext& context) {
  // An absent name list (the labels could not be listed) and an empty one give the same sentence,
  // so the size map is then never consulted.
  if (!context.existingLabelNames || context.existingLabelNames->empty()) {
    return "No label list is available.";
  }
  std::vector<std::string> entries;
  for (const std::string& name : *context.existingLabelNames) {
    entries.push_back(labelEntry(context, name));
  }
  return "Existing labels: " + text::join(entries, ", ") + ".";
}

// Builds the parenthesized count that follows a list's stepId. For an unshown list it tells the
// model it may still target the whole list by stepId; the doubled braces print as literal braces
// in the JSON example.
std::string listCountPart(const PreviousResult& list) {
  if (list.notShownYet) {
    return fmt::format(
        " ({} emails match; they are fetched only when needed, and \"those\"/\"them\" can still "
        "mean this list: use target {{\"kind\":\"resultOfStep\",\"stepId\":\"{}\"}})",
        list.count, list.stepId);
  }
  // For a shown list of 7 this yields " (7 emails, shown in positions 1-7; counted from the bottom
  // of this list, "the last one" is position 7 and "the last two" are positions 6-7)". Lists of
  // fewer than four get no bottom-counting hint.
  std::string part = fmt::format(" ({} emails, shown in positions 1-{}", list.count, list.count);
  if (list.count >= 4) {
    part += fmt::format(
        "; counted from the bottom of this list, \"the last one\" is position {} and \"the last "
        "two\" are positions {}-{}",
        list.count, list.count - 1, list.count);
  }
  return part + ")";
}

std::string earlierListLines(const PlannerContext& context) {
  // Entries keep the order of previousResults (oldest first), which is what lets the header call
  // the last entry the most recent.
  if (context.previousResults.empty()) return "There are no earlier results in this conversation.";
  std::string lines =
      "Earlier email lists shown in this conversation (oldest first; the LAST one is the most "
      "recent):";
  for (const PreviousResult& list : context.previousResults) {
    lines += fmt::format("\n  - stepId \"{}\"{}: {}", list.stepId, listCountPart(list),
                         list.description);
    // A discarded draft's instruction is appended to its own list's entry, so the model sees which
    // list it belongs to.
    if (list.pendingDraftInstruction) {
      lines += fmt::format(
          " [a draft_replies for this list is pending review, with instruction: \"{}\"]",
          *list.pendingDraftInstruction);
    }
  }
  return lines;
}

std::string draftBatchLines(const PlannerContext& context) {
  if (context.previousDraftBatches.empty()) {
    return "There are no earlier reviewed draft batches in this conversation.";
  }
  std::string lines =
      "Earlier reply-draft batches already created and reviewed by the user in this conversation "
      "(oldest first; the LAST one is the most recent):";
  for (const PreviousDraftBatch& batch : context.previousDraftBatches) {
    lines += fmt::format("\n  - stepId \"{}\" ({} drafts): {}", batch.stepId, batch.count,
                         batch.description);
  }
  return lines;
}

// Tells the model whether a send_drafts step may reference a batch that the same plan creates.
std::string sameMessageSettingLine(const PlannerContext& context) {
  if (context.allowSameTurnDraftAndSend) {
    return "This user has turned ON the setting that allows drafting and sending in the SAME "
           "message.";
  }
  return "Drafting and sending are OFF for the same message (the normal default): a send_drafts "
         "step may only reference a draft batch from an EARLIER message, never one this same "
         "plan just created.";
}

std::string justSummarizedLine(const PlannerContext& context) {
  // Optional parts give an empty string when absent instead of a sentence.
  if (!context.justSummarized) return "";
  return fmt::format(
      "Your last step summarized {} of stepId \"{}\". \"Them\", \"those\" and \"these\" now mean "
      "exactly those emails (use that stepId with pick.positions); plain numbers still mean "
      "positions in the list as it was shown.",
      context.justSummarized->description, context.justSummarized->stepId);
}

std::string respondingToLine(const PlannerContext& context) {
  if (!context.respondingTo) return "";
  return fmt::format(
      "The user is currently replying to {} of stepId \"{}\" (a draft is pending review). "
      "\"Those two\", \"the ones we are responding to\" and \"the ones I'm replying to\" mean "
      "exactly these emails: use that stepId with pick.positions for them.",
      context.respondingTo->description, context.respondingTo->stepId);
}

std::string recentRequestLines(const PlannerContext& context) {
  if (context.recentUserRequests.empty()) return "";
  std::string lines = "The user's recent messages, oldest first:";
  for (const std::string& request : context.recentUserRequests) lines += "\n  - " + request;
  return lines;
}

// The original request appears twice: once to identify the question and once as the request to
// carry out.
std::string pendingClarificationLine(const PlannerContext& context) {
  if (!context.pendingClarification) return "";
  const PendingClarification& pending = *context.pendingClarification;
  return fmt::format(
      "You just asked the user: \"{}\" about their request \"{}\". Their new message is the "
      "ANSWER. Carry out the ORIGINAL request (\"{}\") using the answer for the missing detail "
      "(for example, if the original request was to delete something, the answer says WHAT to "
      "delete, so plan the deletion). Do not merely show emails.",
      pending.question, pending.originalRequest, pending.originalRequest);
}

std::string documentLine(const PlannerContext& context) {
  if (context.uploadedDocumentNames.empty()) return "No documents have been uploaded.";
  return "Uploaded documents: " + text::join(context.uploadedDocumentNames, ", ") + ".";
}

}  // namespace

// The line groups always come in this order. Like the time line, the zone named with the
// boundaries falls back to "UTC" when the context has none.
std::string plannerContextBlock(const PlannerContext& context, const DateBoundaries& boundaries) {
  return text::join(
      {
          currentTimeLine(context),
          dateBoundaryLines(boundaries, context.timeZone.value_or("UTC")),
          labelLine(context),
          earlierListLines(context),
          draftBatchLines(context),
          sameMessageSettingLine(context),
          justSummarizedLine(context),
          respondingToLine(context),
          recentRequestLines(context),
          pendingClarificationLine(context),
          documentLine(context),
      },
      "\n");
}

// Built from the fixed instructions alone, with no context data, so it is the same text for every
// request.
std::string plannerStablePrefix() {
  return fmt::format("{}\n\nCONTEXT\n", plannerInstructions());
}

// Plain concatenation is enough, because the prefix already ends with a line break after
// "CONTEXT".
std::string plannerSystemMessage(const PlannerContext& context, const DateBoundaries& boundaries) {
  return plannerStablePrefix() + plannerContextBlock(context, boundaries);
}

}  // namespace velmora
