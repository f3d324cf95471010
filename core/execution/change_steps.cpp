// Moving, archiving, marking and trashing emails, with their confirmations and undo actions.
#include <algorithm>

#include "base/text.hpp"
#include "core/execution/execution_run.hpp"
#include "mail/model/count_phrase.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {
namespace {

// Collects the ids of the card's lines that start ticked, in card order. confirmTwice uses them as
// the selection when the first answer carries no explicit list.
std::vector<std::string> idsTickedByDefault(const ConfirmationRequest& request) {
  std::vector<std::string> ids;
  for (const ConfirmationItem& item : request.emails) {
    if (item.includedByDefault) ids.push_back(item.id);
  }
  return ids;
}

// The answer's ticked ids that are among the allowed ones, in the answer's order, once each.
std::vector<std::string> chosenIds(const ConfirmationAnswer& answer,
                                   const std::vector<std::string>& whenAbsent,
                                   const std::vector<std::string>& allowed) {
  // An answer without its own selection falls back to whenAbsent. Example: ticked
  // ["b","a","b","z"] with allowed ["a","b"] gives ["b","a"]: "z" was never offered, and the
  // second "b" is a repeat.
  const std::vector<std::string>& ticked = answer.includedEmailIds.value_or(whenAbsent);
  std::vector<std::string> chosen;
  for (const std::string& id : ticked) {
    const bool isAllowed = std::find(allowed.begin(), allowed.end(), id) != allowed.end();
    if (isAllowed && std::find(chosen.begin(), chosen.end(), id) == chosen.end()) {
      chosen.push_back(id);
    }
  }
  return chosen;
}

// Linear search by id that returns null when no record has the id. The pointer points into emails,
// so it is valid only while that vector lives unchanged.
const EmailRecord* recordOf(const std::vector<EmailRecord>& emails, const std::string& id) {
  const auto found =
      std::find_if(emails.begin(), emails.end(), [&](const EmailRecord& e) { return e.id == id; });
  return found == emails.end() ? nullptr : &*found;
}

// What an activity entry adds to its counts: the move's label, and which emails failed and why.
std::optional<std::string> auditNote(const PlanStep& step, const std::vector<EmailRecord>& emails,
                                     const std::vector<ChangeResult>& failures) {
  std::vector<std::string> parts;
  if (step.type == StepType::MoveEmails) {
    parts.push_back("Label \"" + step.destinationLabel.value_or("") + "\"");
  }
  std::vector<std::string> failed;
  for (const ChangeResult& failure : failures) {
    const EmailRecord* record = recordOf(emails, failure.emailId);
    // A failure names its email by subject when the record is found, otherwise by the bare id.
    failed.push_back("\"" + (record ? record->subject : failure.emailId) + "\" (" +
                     failure.errorMessage.value_or("no reason given") + ")");
  }
  if (!failed.empty()) parts.push_back("Failed: " + text::join(failed, "; "));
  // Returns nothing rather than an empty string when there is neither a label nor a failure, so a
  // fully successful archive carries no note.
  if (parts.empty()) return std::nullopt;
  // Example: a move to "Work" with one failure whose record has subject "Invoice" and no error
  // text gives: Label "Work". Failed: "Invoice" (no reason given)
  return text::join(parts, ". ");
}

// Gives the first word of applyChange's summary message. Types not listed fall to the last form;
// of the types dispatched to changeEmails, only TrashEmails reaches it.
const char* verbOf(StepType type) {
  switch (type) {
    case StepType::MoveEmails:
      return "Moved";
    case StepType::ArchiveEmails:
      return "Archived";
    case StepType::MarkReadState:
      return "Updated";
    default:
      return "Moved to Trash:";
  }
}

}  // namespace

StepReport ExecutionRun::changeEmails(const PlanStep& step) {
  // value() throws for a step without a target, and runStep turns that into a "failed" report. The
  // checks run in order (resolution error, empty list, size limit), so nothing is asked or changed
  // until all of them pass.
  TargetResolution resolved = resolveTarget(step.target.value(), step.stepId);
  if (resolved.error) return report(step, "skipped", *resolved.error + " Nothing was changed.");
  if (resolved.emails.empty()) {
    return report(step, "nothing_to_do", "No matching emails, so nothing was changed.");
  }
  // Example: with a limit of 50 and 60 matched emails, the step fails outright instead of offering
  // a trimmed list.
  if (resolved.emails.size() > options_.maxEmailsPerConfirmation) {
    return report(step, "failed",
                  "That would change " + countPhrase(resolved.emails.size()) +
                      "; the limit per confirmation is " +
                      std::to_string(options_.maxEmailsPerConfirmation) + ". Nothing was changed.");
  }
  return applyChange(step, resolved.emails);
}

// Asks once, and a second time when the request needs two confirmations. Gives the final ids,
// or nothing when the user declined; an empty list when nothing was left ticked.
std::optional<std::vector<std::string>> ExecutionRun::confirmTwice(
    const ConfirmationRequest& request, bool alwaysTwice) {
  // The second argument is the round number. Declining the first round ends here, before any
  // selection is read.
  const ConfirmationAnswer first = options_.confirm(request, 1);
  if (!first.approved) return std::nullopt;
  std::vector<std::string> lines;
  // Only ids that appear as lines on the card are accepted from the answer.
  for (const ConfirmationItem& item : request.emails) lines.push_back(item.id);
  const std::vector<std::string> chosen = chosenIds(first, idsTickedByDefault(request), lines);
  // A second round happens only if at least one id survived and either the caller forces it or the
  // request needs two confirmations, which buildConfirmationRequest sets for Trash and sending.
  if (chosen.empty() || !(alwaysTwice || request.requiredConfirmations == 2)) return chosen;
  const ConfirmationAnswer second = options_.confirm(finalConfirmationOf(request, chosen), 2);
  if (!second.approved) return std::nullopt;
  // The second card lists only the first round's choices, all ticked. An answer without a
  // selection keeps them all, and since allowed is the same list, the user can only narrow it,
  // never add to it.
  return chosenIds(second, chosen, chosen);
}

StepReport ExecutionRun::applyChange(const PlanStep& step, const std::vector<EmailRecord>& emails) {
  const ConfirmationRequest request =
      buildConfirmationRequest({.stepId = step.stepId,
                                .action = std::string(stepTypeName(step.type)),
                                .emails = emails,
                                .destinationLabel = step.destinationLabel,
                                .markAsRead = step.markAsRead,
                                .trashRetention = options_.mailProvider->trashRetention()});
  // alwaysTwice is false here, so only the request's requiredConfirmations decides whether a
  // second round is asked.
  const auto finalIds = confirmTwice(request, false);
  if (!finalIds) return report(step, "declined", "You declined; nothing was changed.");
  if (finalIds->empty()) {
    return report(step, "nothing_to_do", "No emails were selected, so nothing was changed.");
  }

  MailProvider& mailbox = *options_.mailProvider;
  std::vector<ChangeResult> results;
  // The provider call follows the step type in the same way as verbOf; any type not named goes to
  // Trash.
  switch (step.type) {
    case StepType::MoveEmails:
      results = mailbox.moveEmailsToLabel(*finalIds, step.destinationLabel.value_or(""));
      break;
    case StepType::ArchiveEmails:
      results = mailbox.archiveEmails(*finalIds);
      break;
    case StepType::MarkReadState:
      // An absent markAsRead is taken as false, that is, mark as unread, matching the headline and
      // undo wording.
      results = mailbox.setReadState(*finalIds, step.markAsRead.value_or(false));
      break;
    default:
      results = mailbox.moveEmailsToTrash(*finalIds);
  }

  std::vector<std::string> subjects;
  // Subjects follow finalIds' order so they line up with the ids given to audit. An id with no
  // record gets an empty subject.
  for (const std::string& id : *finalIds) {
    const EmailRecord* record = recordOf(emails, id);
    subjects.push_back(record ? record->subject : "");
  }
  std::vector<ChangeResult> failures;
  std::copy_if(results.begin(), results.end(), std::back_inserter(failures),
               [](const ChangeResult& r) { return !r.succeeded; });
  // Derived as results minus failures, so any result not flagged as failed counts as a success.
  const std::size_t succeeded = results.size() - failures.size();
  audit(step, *finalIds, subjects, succeeded, failures.size(), auditNote(step, emails, failures));
  addUndoActions(step, emails, results);

  std::string message = std::string(verbOf(step.type)) + " " + countPhrase(succeeded);
  message +=
      failures.empty() ? "." : "; " + std::to_string(failures.size()) + " failed (see details).";
  // Example: 0 succeeded with 3 failed gives "failed"; 2 succeeded with 1 failed gives "completed"
  // with "; 1 failed (see details)." appended. No results at all also gives "completed".
  const bool allFailed = succeeded == 0 && !failures.empty();
  return report(step, allFailed ? "failed" : "completed", message, succeeded, std::move(failures));
}

void ExecutionRun::addUndoActions(const PlanStep& step, const std::vector<EmailRecord>& emails,
                                  const std::vector<ChangeResult>& results) {
  // Keeps the pre-change records of successfully changed emails, so their labels and read state
  // describe what to return to. Ids without a record are dropped.
  std::vector<const EmailRecord*> changed;
  for (const ChangeResult& result : results) {
    if (const EmailRecord* record = result.succeeded ? recordOf(emails, result.emailId) : nullptr) {
      changed.push_back(record);
    }
  }
  const auto ids = [](const std::vector<const EmailRecord*>& records) {
    std::vector<std::string> out;
    for (const EmailRecord* record : records) out.push_back(record->id);
    return out;
  };
  // The closures capture the provider's shared pointer plus copies of ids and labels, so they stay
  // usable after this call's vectors are gone.
  const std::shared_ptr<MailProvider> mailbox = options_.mailProvider;
  if (step.type == StepType::MarkReadState) {
    const bool markAsRead = step.markAsRead.value_or(false);
    // Keeps only emails whose state really changed: marking as read keeps those that were unread,
    // and marking as unread keeps those that were read. If none are left, no undo is offered.
    std::erase_if(changed, [&](const EmailRecord* r) { return r->isUnread != markAsRead; });
    if (changed.empty()) return;
    result_.undoActions.push_back({"Mark " + countPhrase(changed.size()) +
                                       (markAsRead ? " as unread again" : " as read again"),
                                   [mailbox, reverted = ids(changed), markAsRead] {
                                     return mailbox->setReadState(reverted, !markAsRead);
                                   }});
    return;
  }
  if (changed.empty()) return;
  // Each message goes back by its own former labels: one already under the label keeps it, one
  // that was not in the inbox does not go there.
  std::map<std::string, std::vector<std::string>> formerLabels;
  // Keyed by email id; a repeated id just rewrites the same labels.
  for (const EmailRecord* record : changed) formerLabels[record->id] = record->labels;
  if (step.type == StepType::TrashEmails) {
    result_.undoActions.push_back({"Restore " + countPhrase(changed.size()) + " from Trash",
                                   [mailbox, restored = ids(changed), formerLabels] {
                                     return mailbox->restoreEmailsFromTrash(restored, formerLabels);
                                   }});
    return;
  }
  // Archiving passes no label. That selects the "archiving" wording below and is also what
  // putEmailsBack receives.
  const std::optional<std::string> label =
      step.type == StepType::MoveEmails ? step.destinationLabel : std::nullopt;
  // Example: two emails moved to "Work" give "Put <count phrase> back as they were before the move
  // to "Work"".
  const std::string description =
      "Put " + countPhrase(changed.size()) + " back as " +
      (changed.size() == 1 ? "it was" : "they were") + " before " +
      (label ? "the move to \"" + *label + "\"" : std::string("archiving"));
  result_.undoActions.push_back(
      {description, [mailbox, returned = ids(changed), label, formerLabels] {
         return mailbox->putEmailsBack(returned, label, formerLabels);
       }});
}

}  // namespace velmora
