// Writing reply drafts and new emails: the model proposes, the user reviews, approved ones are
// saved as drafts. Nothing is sent here.
#include <algorithm>

#include "base/text.hpp"
#include "core/execution/execution_run.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {
namespace {

// Example: 1 gives "1 draft", 3 gives "3 drafts", and 0 gives "0 drafts".
std::string draftsPhrase(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " draft" : " drafts");
}

// Proposals are keyed by the email id they belong to. Returns a pointer into drafts, or null when
// no proposal has that id.
const DraftProposal* proposalFor(const std::vector<DraftProposal>& drafts, const std::string& id) {
  const auto found = std::find_if(drafts.begin(), drafts.end(),
                                  [&](const DraftProposal& d) { return d.emailId == id; });
  return found == drafts.end() ? nullptr : &*found;
}

}  // namespace

StepReport ExecutionRun::draftReplies(const PlanStep& step) {
  // value() throws for a step without a target, and runStep reports that as failed.
  TargetResolution resolved = resolveTarget(step.target.value(), step.stepId);
  if (resolved.error) return report(step, "skipped", *resolved.error + " No drafts were created.");
  if (resolved.emails.empty()) {
    return report(step, "nothing_to_do", "There are no emails to reply to.");
  }
  std::optional<std::map<std::string, std::int64_t>> positions;
  // Positions, each email's 1-based place in an earlier step's list, are passed only when the
  // target named such a list; a query target yields none.
  if (!resolved.positions.empty()) positions = resolved.positions;
  const DraftResult proposals = options_.content->prepareDraftReplies(
      resolved.emails, step.instruction.value_or(""),
      step.groundingDocumentNames.value_or(std::vector<std::string>{}), positions);
  return writeReviewAndSave(step, proposals);
}

StepReport ExecutionRun::draftNewEmail(const PlanStep& step) {
  std::vector<EmailRecord> details;
  // Details are optional. Without them the email is drafted from instruction, recipients and
  // subject alone; with them, an empty match stops the step before anything is prepared.
  if (step.details) {
    TargetResolution resolved = resolveTarget(*step.details, step.stepId);
    if (resolved.error) return report(step, "skipped", *resolved.error + " No draft was created.");
    if (resolved.emails.empty()) {
      return report(step, "nothing_to_do",
                    "I found no emails to take the details from, so no draft was created.");
    }
    details = std::move(resolved.emails);
  }
  const DraftResult proposals = options_.content->prepareNewEmail(
      {.to = step.to.value_or(std::vector<std::string>{}),
       .subject = step.subject,
       .instruction = step.instruction.value_or(""),
       .sourceEmails = std::move(details),
       .documentNames = step.groundingDocumentNames.value_or(std::vector<std::string>{})});
  return writeReviewAndSave(step, proposals);
}

StepReport ExecutionRun::writeReviewAndSave(const PlanStep& step, const DraftResult& proposals) {
  // With no proposals, any model warnings become the message, and the step still counts as
  // completed with zero affected.
  if (proposals.drafts.empty()) {
    const std::string message = proposals.warnings.empty()
                                    ? "No reply could be written, so nothing was drafted."
                                    : text::join(proposals.warnings, " ");
    return report(step, "completed", message, 0);
  }
  const DraftReviewAnswer answer = options_.reviewDrafts({proposals.drafts, proposals.warnings});
  std::vector<std::string> approved;
  // Keeps approved ids that match a proposal, once each, in the answer's order. Unknown ids are
  // dropped, which keeps the dereference in the loop below valid.
  for (const std::string& id : answer.approvedEmailIds) {
    if (proposalFor(proposals.drafts, id) &&
        std::find(approved.begin(), approved.end(), id) == approved.end()) {
      approved.push_back(id);
    }
  }
  if (approved.empty()) {
    return report(step, "declined", "No drafts were approved, so nothing was created.");
  }

  std::vector<DraftBatchEntry> batch;
  std::vector<ChangeResult> failures;
  std::vector<std::string> subjects;
  for (const std::string& id : approved) {
    const DraftProposal& proposal = *proposalFor(proposals.drafts, id);
    subjects.push_back(proposal.subject);
    std::string body = proposal.replyBody;
    // An edited body replaces the proposed one only for ids present in the edit map.
    if (answer.editedBodiesByEmailId) {
      if (const auto edited = answer.editedBodiesByEmailId->find(id);
          edited != answer.editedBodiesByEmailId->end()) {
        body = edited->second;
      }
    }
    // A body that is blank after trimming is recorded as a failure without calling the provider.
    if (text::trim(body).empty()) {
      failures.push_back({id, false, "The reply was empty, so no draft was created."});
      continue;
    }
    try {
      // A proposal with newEmail becomes a standalone draft to its recipients; any other proposal
      // becomes a reply to the email whose id keys it.
      const std::string draftId =
          proposal.newEmail
              ? options_.mailProvider->createDraft({proposal.newEmail->to, proposal.subject, body})
              : options_.mailProvider->createDraftReply({id, body});
      batch.push_back({.draftId = draftId,
                       .sourceEmail = proposal.sourceEmail,
                       .toDisplay = proposal.toDisplay,
                       .subject = proposal.subject});
    } catch (const std::exception& error) {
      failures.push_back({id, false, error.what()});
    }
  }
  const std::size_t saved = batch.size();
  // The saved drafts are stored under the step's id only when at least one was created.
  if (!batch.empty()) result_.draftBatchesByStepId[step.stepId] = std::move(batch);
  audit(step, approved, subjects, saved, failures.size());

  const std::string message =
      failures.empty() ? "Created " + draftsPhrase(saved) + " in your mailbox. Nothing was sent."
                       : "Created " + draftsPhrase(saved) + "; " + std::to_string(failures.size()) +
                             " failed (see details). Nothing was sent.";
  // The status is "failed" only when no approved draft was saved; a single saved draft makes it
  // "completed".
  return report(step, saved == 0 ? "failed" : "completed", message, saved, std::move(failures));
}

}  // namespace velmora
