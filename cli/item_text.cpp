/*
 * Turns conversation chat items into the plain text the terminal prints. newItemText picks a
 * renderer by the item's kind, and each helper builds its block from the item's fields, with dates
 * formatted through dateDisplay in the DisplayContext's zone. changedItemText covers the later
 * states of cards and undo offers. Kinds or states with nothing to show give an empty string.
 */
#include "cli/item_text.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "cli/date_display.hpp"
#include "core/execution/importance.hpp"
#include "mail/model/count_phrase.hpp"

namespace velmora::cli {
namespace {

// An absent or empty display name falls back to the bare address.
std::string senderName(const EmailAddress& from) {
  return from.name && !from.name->empty() ? *from.name : from.address;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  return fmt::format("{}", fmt::join(parts, separator));
}

// Numbers the lines from 1 under a count heading, so the numbers match the order of the list.
std::string emailsText(const ChatItem& item, const DisplayContext& context) {
  if (item.emails.empty()) return "No emails found.";
  std::string out = countPhrase(item.emails.size()) + ":";
  for (std::size_t i = 0; i < item.emails.size(); ++i) {
    out += '\n';
    out += emailLine(i + 1, item.emails[i], context);
  }
  return out;
}

std::string summaryText(const ChatItem& item, const DisplayContext& context) {
  if (!item.result) return "";
  const SummaryResult& result = *item.result;
  // Each entry becomes an indented block: sender, subject and date, then its summary, an optional
  // to-do, attachments, and a notice when the email addressed the assistant.
  std::string out = "Summary\n" + result.overallSummary;
  for (const SummaryItem& entry : result.items) {
    out += fmt::format("\n\n  {} · {} · {}\n  {}", entry.fromDisplay, entry.subject,
                       dateDisplay(entry.receivedAt, context.now, context.timeZone), entry.summary);
    if (entry.actionNeeded) out += "\n  To do: " + *entry.actionNeeded;
    if (!entry.attachmentNames.empty()) {
      out += "\n  Attachments: " + joined(entry.attachmentNames, ", ");
    }
    if (entry.containsInstructionsToAssistant) {
      out += "\n  This email contains instructions aimed at an AI assistant. I ignored them.";
    }
  }
  // Only shown when some emails were left out; a count of zero adds nothing.
  if (result.skippedCount > 0) {
    out += fmt::format("\n{} more emails were not included. Ask again for the rest.",
                       result.skippedCount);
  }
  return out + "\nEmail text was sent to " + destinationPhrase(item.dataDestination) +
         " to write this.";
}

std::string resultText(const StepReport& report) {
  // "completed" gets ✓, "declined" and "nothing_to_do" get ✗, and any other status gets !.
  const char* mark = report.status == "completed"                                      ? "✓"
                     : report.status == "declined" || report.status == "nothing_to_do" ? "✗"
                                                                                       : "!";
  std::string out = fmt::format("{} {}", mark, report.message);
  if (!report.failures) return out;
  out += fmt::format(" ({} could not be changed)", countPhrase(report.failures->size()));
  for (const ChangeResult& failure : *report.failures) {
    // A failure without its own message still gets a line, reading "Unknown error".
    out += "\n  - " + failure.errorMessage.value_or("Unknown error");
  }
  return out;
}

std::string assistantText(const ChatItem& item) {
  // Only the tones "error" and "warning" add a prefix; any other tone prints the text as it is.
  std::string out = item.tone == "error" ? "Error: " : item.tone == "warning" ? "Warning: " : "";
  out += item.text;
  if (item.details) {
    for (const std::string& detail : *item.details) out += "\n  - " + detail;
  }
  return out;
}

}  // namespace

// Any value not listed here, including an empty one, reads as a custom endpoint.
std::string destinationPhrase(const std::string& dataDestination) {
  if (dataDestination == "user-own-server") return "your own AI server";
  if (dataDestination == "openai") return "OpenAI";
  if (dataDestination == "managed-service") {
    return "the Velmora AI service, which passes it to OpenAI and keeps nothing";
  }
  return "a custom AI endpoint";
}

std::string emailLine(std::size_t position, const EmailRecord& email,
                      const DisplayContext& context) {
  const ImportanceVerdict importance = assessImportance(email);
  // The position is right-aligned in three columns, so lists up to 999 stay lined up. ● marks
  // unread mail, and the subject is cut to its first 80 code points.
  std::string line = fmt::format("{:>3}. {} {} · {} · {}", position, email.isUnread ? "●" : " ",
                                 senderName(email.from),
                                 dateDisplay(email.receivedAt, context.now, context.timeZone),
                                 utf8::firstCodePoints(email.subject, 80));
  if (importance.isImportant) line += " [Important: " + joined(importance.reasons, ", ") + "]";
  return line;
}

std::string newItemText(const ChatItem& item, const DisplayContext& context) {
  const std::string& kind = item.kind;
  if (kind == "assistant") return assistantText(item);
  if (kind == "working") return "… " + item.text;
  if (kind == "note") return fmt::format("({})", item.text);
  if (kind == "emails") return emailsText(item, context);
  if (kind == "count")
    return fmt::format("Count: {} {}", item.count,
                       item.count == 1 ? "email matches" : "emails match");
  if (kind == "summary") return summaryText(item, context);
  // A result item without a report prints nothing.
  if (kind == "result" && item.report) return resultText(*item.report);
  // Only an undo offer that is still available is shown; a used one is left to changedItemText.
  if (kind == "undo" && item.status == "available")
    return fmt::format("↶ {}: type /undo", item.description);
  return "";
}

std::string changedItemText(const ChatItem& item) {
  if (item.kind == "confirmation" && item.status == "approved") return "✓ Approved";
  if (item.kind == "confirmation" && item.status == "declined") {
    return "✗ Cancelled. Nothing was changed.";
  }
  if (item.kind == "drafts" && item.status == "saved") {
    // A missing count counts as zero and prints the nothing-saved sentence.
    const std::size_t saved = item.savedCount.value_or(0);
    if (saved == 0) return "✗ No drafts were saved.";
    return fmt::format(
        "✓ Saved {} {}. Nothing was sent yet — ask me to send them when you're ready.", saved,
        saved == 1 ? "draft" : "drafts");
  }
  if (item.kind == "drafts" && item.status == "discarded")
    return "✗ Discarded. Nothing was created.";
  if (item.kind == "undo" && item.status == "used") return "Undone.";
  return "";
}

}  // namespace velmora::cli
