// Sending drafts saved in an earlier turn (or found in the mailbox), after two confirmations.
#include <algorithm>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "core/execution/execution_run.hpp"
#include "mail/model/count_phrase.hpp"
#include "mail/model/email_address.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {
namespace {

// Sanitizes the body, turns each run of whitespace into one space, trims, and keeps at most the
// first 400 code points.
std::string previewOf(const std::string& body) {
  static const Regex whitespace("\\s+");
  const std::string collapsed = whitespace.replaceAll(utf8::sanitize(body), " ");
  return std::string(utf8::firstCodePoints(text::trim(collapsed), 400));
}

// Joins the display forms of the To addresses with commas. With no To address the placeholder is
// used, and a recipient filter in a pick then matches against that placeholder text.
std::string recipientsOf(const EmailRecord& email) {
  std::vector<std::string> recipients;
  for (const EmailAddress& address : email.to) recipients.push_back(displayForm(address));
  return recipients.empty() ? "(no recipient)" : text::join(recipients, ", ");
}

// Keeps the drafts the pick names; an error for positions beyond the batch.
std::vector<DraftBatchEntry> applyDraftPick(std::vector<DraftBatchEntry> batch,
                                            const std::optional<DraftPick>& pick,
                                            std::optional<std::string>& error) {
  // No pick keeps the whole batch. Positions are checked against the batch size first, and any bad
  // position sets the error and empties the result. The kept entries are then filtered by
  // case-insensitive recipient and subject substrings, and both must match when both are given.
  if (!pick) return batch;
  if (pick->positions) {
    error = positionError(*pick->positions, batch.size(), "that draft batch", "draft");
    if (error) return {};
    batch = atPositions(batch, *pick->positions);
  }
  std::erase_if(batch, [&](const DraftBatchEntry& draft) {
    return (pick->toContains && !text::containsIgnoreCase(draft.toDisplay, *pick->toContains)) ||
           (pick->subjectContains &&
            !text::containsIgnoreCase(draft.subject, *pick->subjectContains));
  });
  return batch;
}

}  // namespace

// Used when the key names a plain email list rather than a draft batch. It applies positions to
// the list, keeps messages labelled DRAFT, and asks the provider for their draft ids in one call.
// Messages without a draft id are dropped silently, while a failed content read only leaves the
// preview empty.
std::vector<DraftBatchEntry> ExecutionRun::findMailboxDrafts(const std::vector<EmailRecord>& list,
                                                             const std::optional<DraftPick>& pick,
                                                             std::optional<std::string>& error) {
  std::vector<EmailRecord> candidates;
  if (pick && pick->positions) {
    error = positionError(*pick->positions, list.size(), "that list", "email");
    if (error) return {};
    candidates = atPositions(list, *pick->positions);
  } else {
    candidates = list;
  }
  std::erase_if(candidates, [](const EmailRecord& email) { return !hasLabel(email, "DRAFT"); });
  if (candidates.empty()) return {};
  std::vector<std::string> ids;
  for (const EmailRecord& email : candidates) ids.push_back(email.id);
  const std::map<std::string, std::string> draftIds = options_.mailProvider->findDraftIds(ids);

  std::vector<DraftBatchEntry> found;
  for (const EmailRecord& email : candidates) {
    const auto draftId = draftIds.find(email.id);
    if (draftId == draftIds.end()) continue;
    std::optional<std::string> preview;
    try {
      preview = previewOf(options_.mailProvider->readEmailContent(email.id).bodyText);
    } catch (const std::exception&) {
    }
    found.push_back({.draftId = draftId->second,
                     .sourceEmail = email,
                     .toDisplay = recipientsOf(email),
                     .subject = email.subject,
                     .existingInMailbox = true,
                     .bodyPreview = preview});
  }
  return found;
}

StepReport ExecutionRun::sendDrafts(const PlanStep& step) {
  // Source order: batches saved earlier in this run win over batches from prior turns, which win
  // over a lookup of drafts in a prior email list under the same key.
  const std::string key = step.draftsFromStep.value_or("");
  std::optional<DraftPick> pick = step.pick;
  std::vector<DraftBatchEntry> batch;
  if (const auto saved = result_.draftBatchesByStepId.find(key);
      saved != result_.draftBatchesByStepId.end()) {
    batch = saved->second;
  } else if (const auto prior = options_.priorDraftBatches.find(key);
             prior != options_.priorDraftBatches.end()) {
    batch = prior->second;
  } else if (const auto list = options_.priorResults.find(key);
             list != options_.priorResults.end()) {
    std::optional<std::string> error;
    batch = findMailboxDrafts(list->second, pick, error);
    if (error) return report(step, "skipped", *error + " Nothing was sent.");
    if (batch.empty()) {
      return report(step, "nothing_to_do",
                    "None of those are drafts in your mailbox, so nothing was sent.");
    }
    // Positions were already applied to the email list, so clearing them keeps applyDraftPick from
    // applying them again to the shorter draft list. The text filters still apply.
    if (pick) pick->positions.reset();  // already used to find them
  }
  // Reached when no source matched the key or a saved batch was empty; a mailbox lookup that found
  // nothing has already returned.
  if (batch.empty()) {
    return report(step, "skipped",
                  "The earlier reviewed drafts this depends on are not available. Nothing was "
                  "sent.");
  }
  std::optional<std::string> error;
  batch = applyDraftPick(std::move(batch), pick, error);
  if (error) return report(step, "skipped", *error + " Nothing was sent.");
  if (batch.empty())
    return report(step, "nothing_to_do", "No matching drafts, so nothing was sent.");

  ConfirmationInput input{.stepId = step.stepId, .action = "send_drafts"};
  for (const DraftBatchEntry& draft : batch) {
    input.drafts.push_back({draft.draftId, draft.toDisplay, draft.subject, draft.sourceEmail,
                            draft.existingInMailbox, draft.bodyPreview});
  }
  // Passes true for alwaysTwice. No value is treated as declined, and an empty list means no
  // drafts were left selected.
  const auto finalIds = confirmTwice(buildConfirmationRequest(input), true);
  if (!finalIds) return report(step, "declined", "You declined; nothing was sent.");
  if (finalIds->empty()) {
    return report(step, "nothing_to_do", "No drafts were selected, so nothing was sent.");
  }

  std::vector<std::string> sentIds, sentSubjects;
  std::vector<ChangeResult> failures;
  // Sends in the order the confirmation returned the ids. A failure is recorded and the loop
  // continues, so one failing draft does not stop the rest.
  for (const std::string& draftId : *finalIds) {
    try {
      options_.mailProvider->sendApprovedDraft(draftId);
      sentIds.push_back(draftId);
      const auto draft = std::find_if(batch.begin(), batch.end(), [&](const DraftBatchEntry& d) {
        return d.draftId == draftId;
      });
      // An id not found in the batch gets an empty subject, which keeps sentSubjects aligned with
      // sentIds.
      sentSubjects.push_back(draft == batch.end() ? "" : draft->subject);
    } catch (const std::exception& failure) {
      failures.push_back({draftId, false, failure.what()});
    }
  }
  audit(step, {}, sentSubjects, sentIds.size(), failures.size(), std::nullopt, sentIds);
  std::string message = "Sent " + countPhrase(sentIds.size());
  message +=
      failures.empty() ? "." : "; " + std::to_string(failures.size()) + " failed (see details).";
  // The step fails only when nothing was sent; a partial send is completed with the failures
  // attached. Example: if 3 drafts are approved and 1 throws, affectedCount is 2 and the message
  // ends with "; 1 failed (see details).".
  return report(step, sentIds.empty() ? "failed" : "completed", message, sentIds.size(),
                std::move(failures));
}

}  // namespace velmora
