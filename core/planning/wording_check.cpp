/*
 * Compares a plan that has already passed validation with what the user wrote and returns one
 * corrective message per problem, for the model to act on. Three plan-wide checks run first in a
 * fixed order: a request that opens with a reply verb but has no draft, an answer to a pending
 * question that drops the originally asked action, and a draft_replies step nobody asked for. Then
 * each draft_new_email step is checked for recipients the user never typed, malformed addresses
 * and missing writing words. The reply-verb check reads only the request, the dropped-action check
 * the pending original request, and the rest the wider planning wording.
 */
#include "core/planning/wording_check.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "core/planning/wording_terms.hpp"

namespace velmora {
namespace {

bool hasStep(const std::vector<ValidatedStep>& steps, StepType type) {
  return std::any_of(steps.begin(), steps.end(),
                     [&](const ValidatedStep& validated) { return validated.step.type == type; });
}

std::optional<std::string> missingReply(const std::vector<ValidatedStep>& steps,
                                        std::string_view request) {
  // Only a reply verb at the very start counts, after any run of filler words: "ok then reply to
  // 2" matches, "summarize and reply" does not. A draft_new_email step also satisfies the check.
  static const Regex replyFirst(
      R"(^\s*(?:(?:ok|okay|now|and|then|please|can you|could you)\s+)*(?:respond|reply|write back)\b)");
  if (!replyFirst.test(request) || hasStep(steps, StepType::DraftReplies) ||
      hasStep(steps, StepType::DraftNewEmail)) {
    return std::nullopt;
  }
  return "The user asked to reply or respond, but the plan has no draft_replies step. Write reply "
         "drafts for the emails they named (draft_replies with the target and pick that match "
         "their numbers), not a summary.";
}

struct AnswerRow {
  const Regex& words;
  StepType type;
  std::string_view action;
};

// Row order matters: droppedOriginalAction stops at the first row whose words match, so for
// "archive and reply" only an archive step is looked for.
const std::array<AnswerRow, 6>& answerRows() {
  static const Regex archive(R"(\barchiv)");
  static const Regex trash(R"(\bdelet|\b(?:trash|remove|get rid|throw away|bin)\b)");
  static const Regex mark(R"(\bmark\b)");
  static const Regex move(R"(\b(?:move|label)\b|\bfile (?:it|them|those)\b)");
  static const Regex reply(R"(\b(?:reply|replies|respond)\b)");
  static const Regex summarize(R"(\bsummari[sz])");
  static const std::array<AnswerRow, 6> rows = {{
      {archive, StepType::ArchiveEmails, "archive"},
      {trash, StepType::TrashEmails, "delete"},
      {mark, StepType::MarkReadState, "mark as read/unread"},
      {move, StepType::MoveEmails, "move"},
      {reply, StepType::DraftReplies, "reply"},
      {summarize, StepType::SummarizeEmails, "summarize"},
  }};
  return rows;
}

std::optional<std::string> droppedOriginalAction(
    const std::vector<ValidatedStep>& steps, const std::optional<PendingClarification>& pending) {
  if (!pending) return std::nullopt;
  for (const AnswerRow& row : answerRows()) {
    if (!row.words.test(pending->originalRequest)) continue;
    // A matching row whose step is present ends the search with no message; later rows are not
    // tried.
    if (hasStep(steps, row.type)) return std::nullopt;
    const std::string_view type = stepTypeName(row.type);
    return fmt::format(
        "The user's original request was \"{}\" and their message is the ANSWER to your question, "
        "but the plan has no {} step. Carry out the {} action on the emails the answer describes: "
        "search for them, then a {} step whose target is "
        "{{\"kind\":\"resultOfStep\",\"stepId\":\"<that search step>\"}}.",
        pending->originalRequest, type, row.action, type);
  }
  return std::nullopt;
}

std::optional<std::string> unaskedReply(const std::vector<ValidatedStep>& steps,
                                        std::string_view wording) {
  // Tested against the whole planning wording, so a reply asked for in an earlier request of the
  // conversation still counts.
  static const Regex asksToReply(
      R"(\b(repl(y|ies|ying|ied)|respond(ing|ed)?|response|answer(ing|ed)?|write back|writing back|get back|reach out|draft(s|ing)?|follow[- ]?up|email (him|her|them|back)|thank)\b)");
  if (!hasStep(steps, StepType::DraftReplies) || asksToReply.test(wording)) return std::nullopt;
  return "A draft_replies step was planned, but the user did not ask to reply, respond or write "
         "back to anything. If they want a brand-new email to an address they typed, use a "
         "draft_new_email step instead (to: [that address], instruction, and details if they "
         "want information from other emails).";
}

void checkNewEmail(const PlanStep& step, std::string_view wording,
                   std::vector<std::string>& messages) {
  const std::string loweredWording = text::toLower(wording);
  std::vector<std::string> untyped;
  std::vector<std::string> invalid;
  // A step without recipients yields no recipient messages, only the writing-words check below.
  for (const std::string& recipient : step.to.value_or(std::vector<std::string>{})) {
    const std::string trimmed(text::trim(recipient));
    const std::string lowered = text::toLower(trimmed);
    if (loweredWording.find(lowered) == std::string::npos) untyped.push_back(lowered);
    // Validity is checked on the trimmed text with its case kept; one recipient can be reported
    // both as untyped and as invalid.
    if (!wording::isWholeEmailAddress(trimmed)) invalid.push_back(trimmed);
  }
  if (!untyped.empty()) {
    messages.push_back(fmt::format(
        "The recipient {} was not typed by the user. Use only email addresses the user wrote; if "
        "they gave none, return steps [] with a short question asking for the address.",
        text::join(untyped, ", ")));
  }
  if (!invalid.empty()) {
    messages.push_back(
        fmt::format("\"{}\" is not a valid email address.", text::join(invalid, ", ")));
  }
  if (!wording::writingWordsPattern().test(wording)) {
    messages.emplace_back(
        "A draft_new_email step was planned, but the user did not ask to send, write or email "
        "anything.");
  }
}

}  // namespace

std::vector<std::string> checkPlanAgainstWording(
    const std::vector<ValidatedStep>& steps, std::string_view planningWording,
    const std::optional<PendingClarification>& pendingClarification, std::string_view request) {
  std::vector<std::string> messages;
  for (auto message :
       {missingReply(steps, request), droppedOriginalAction(steps, pendingClarification),
        unaskedReply(steps, planningWording)}) {
    // Empty results are dropped, so the returned list is empty when the plan stands.
    if (message) messages.push_back(std::move(*message));
  }
  for (const ValidatedStep& validated : steps) {
    if (validated.step.type == StepType::DraftNewEmail) {
      checkNewEmail(validated.step, planningWording, messages);
    }
  }
  return messages;
}

}  // namespace velmora
