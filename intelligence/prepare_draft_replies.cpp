/*
 * Drafts one reply per e-mail. prepareDraftReplies resolves the named documents, caps the e-mails
 * at maxDrafts, and asks instructionsPerSender for each e-mail's own part of the instruction. It
 * then drafts the e-mails in parallel: each is read, matched to document passages and sent to the
 * model with the reply prompt. The reply becomes a proposal with a "Re:" subject, model notes and
 * a finished body, or, when the model refused, a warning instead. Missing documents, the cap and
 * refusals all end up in the result's warnings.
 */
#include <mutex>

#include "base/parallel_map.hpp"
#include "base/text.hpp"
#include "intelligence/batches.hpp"
#include "intelligence/draft_prompts.hpp"
#include "intelligence/draft_support.hpp"
#include "intelligence/finish_reply_body.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "intelligence/model_exchange.hpp"
#include "intelligence/reply_forms.hpp"
#include "intelligence/select_passages.hpp"

namespace velmora {
namespace {

std::string replySubject(const std::string& subject) {
  // The "re:" test ignores case, so "RE: Budget" is kept as it is and "Budget" becomes "Re:
  // Budget"; a subject shorter than three characters simply gets the prefix.
  return text::toLower(subject.substr(0, 3)) == "re:" ? subject : "Re: " + subject;
}

// flagged comes from the proposal's containsInstructionsToAssistant note and chooses the
// manipulation wording over the refusal wording.
std::string refusalWarning(const EmailRecord& email, ai::Refusal refusal, bool flagged) {
  const std::string subject = inQuotes(email.subject);
  if (flagged) {
    return subject +
           " contains instructions aimed at the AI assistant (it looks like phishing or a "
           "manipulation attempt), so I did not draft a reply to it and did not follow them.";
  }
  return "I couldn't write a reply to " + subject + ": the AI " +
         std::string(drafting::refusalWording(refusal)) +
         ", possibly because of part of the instruction. Nothing was drafted for it. Try "
         "rewording, or write that reply yourself.";
}

Json replyRequest(const std::optional<std::map<std::string, std::int64_t>>& positions,
                  const AiEmail& email, const std::string& instruction,
                  const std::vector<DocumentPassage>& passages) {
  Json request{{"instruction", instruction}};
  // emailNumber is sent only when positions are given and contain this e-mail's id.
  if (positions) {
    const auto position = positions->find(email.id);
    if (position != positions->end()) request["emailNumber"] = position->second;
  }
  request["referenceDocuments"] = drafting::referenceDocumentsJson(passages);
  request["email"] = email;
  return request;
}

}  // namespace

DraftResult MailIntelligence::prepareDraftReplies(
    const std::vector<EmailRecord>& emails, const std::string& instruction,
    const std::vector<std::string>& documentNames,
    const std::optional<std::map<std::string, std::int64_t>>& positions) const {
  DraftResult result;
  const DocumentResolution documents = resolveDocuments(documentNames);
  if (!documents.missingNames.empty()) {
    result.warnings.push_back(
        drafting::missingDocumentsWarning(documents.missingNames, "replies do not use"));
  }
  // The caller's list is copied so it can be cut; 30 e-mails with maxDrafts 25 draft the first 25
  // and warn "Only the first 25 of 30".
  std::vector<EmailRecord> drafted = emails;
  if (emails.size() > options_.maxDrafts) {
    drafted.resize(options_.maxDrafts);
    result.warnings.push_back("Only the first " + std::to_string(options_.maxDrafts) + " of " +
                              std::to_string(emails.size()) +
                              " emails were drafted; ask again for the rest.");
  }

  // The split covers only the drafted e-mails, so e-mails beyond the cap never reach the split
  // request.
  const std::map<std::string, std::string> ownInstructions =
      instructionsPerSender(drafted, instruction);
  const PassageSelector passages(documents.found, options_.maxDocumentCharacters);
  const QuoteVerifier quotes(documents.found);
  // One system message serves every e-mail; it depends only on whether positions were given.
  const std::string systemMessage = draft_prompts::reply(positions.has_value());

  std::mutex warningsMutex;  // warnings follow the order the e-mails finish in
  const auto draftOne = [&](const EmailRecord& email, std::size_t) -> std::optional<DraftProposal> {
    // E-mails without their own part, and all e-mails when the split came back empty, use the
    // whole instruction.
    const auto own = ownInstructions.find(email.id);
    const std::string& emailInstruction = own == ownInstructions.end() ? instruction : own->second;
    const AiEmail read = readForAi(email);
    const std::vector<DocumentPassage> chosen =
        passages.select(email.subject + "\n" + read.body + "\n" + emailInstruction);
    const Json reply =
        askModel(*options_.llm, systemMessage,
                 replyRequest(positions, read, emailInstruction, chosen), reply_forms::reply());
    DraftProposal proposal{.emailId = email.id,
                           .sourceEmail = email,
                           .toDisplay = displayForm(email.from),
                           .subject = replySubject(email.subject)};
    // Notes are taken before the refusal check, so containsInstructionsToAssistant is already set
    // when the warning is worded.
    drafting::takeModelNotes(proposal, reply, quotes);
    const std::string& body = reply["replyBody"].get_ref<const std::string&>();
    // A refused reply yields no proposal; the warning is pushed under the mutex because draftOne
    // runs for several e-mails at once.
    if (const auto refusal = ai::detectRefusal(body)) {
      std::lock_guard lock(warningsMutex);
      result.warnings.push_back(
          refusalWarning(email, *refusal, proposal.containsInstructionsToAssistant));
      return std::nullopt;
    }
    // The greeting name comes from the sender's display name, and the subject plus body give the
    // English check its context.
    proposal.replyBody = finishReplyBody(body, email.from.name, email.subject + " " + read.body);
    return proposal;
  };
  // Each e-mail yields one optional result; refused e-mails leave no draft.
  for (std::optional<DraftProposal>& proposal :
       mapWithLimit(drafted, kModelCallsAtOnce, draftOne)) {
    if (proposal) result.drafts.push_back(std::move(*proposal));
  }
  return result;
}

}  // namespace velmora
