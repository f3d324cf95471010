/*
 * Drafts one new email from the user's instruction. It resolves the named reference documents,
 * keeps at most ten source emails and reads them for the model, then picks document passages that
 * match those emails and the instruction. The model answers in the newEmail form. Its notes, with
 * quotes checked against the found documents, go onto a single proposal. Every problem along the
 * way becomes a warning in the result, and a refusal found in the body ends the step with warnings
 * and no draft.
 */
#include "base/text.hpp"
#include "intelligence/draft_prompts.hpp"
#include "intelligence/draft_support.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "intelligence/model_exchange.hpp"
#include "intelligence/reply_forms.hpp"
#include "intelligence/select_passages.hpp"

namespace velmora {
namespace {

// Source emails past this count are dropped before reading, and the user is warned about it.
constexpr std::size_t kMaxDetailEmails = 10;
// Serves as the id and thread id of the placeholder source, and as the prefix of the proposal's
// emailId.
constexpr std::string_view kNewEmailId = "new-email";

// Indexes read by the same position as emails, so read must hold at least as many entries as
// emails. For two emails the result is "S1\nB1\nS2\nB2\n" followed by the instruction. Passages
// are therefore ranked against both the emails' content and what the user asked.
std::string passageQuery(const std::vector<EmailRecord>& emails, const std::vector<AiEmail>& read,
                         const std::string& instruction) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < emails.size(); ++i)
    parts.push_back(emails[i].subject + "\n" + read[i].body);
  return text::join(parts, "\n") + "\n" + instruction;
}

// Returns nullopt for an absent value and for one that is blank after trimming, so a chain of
// value_or calls falls through to the next choice.
std::optional<std::string> trimmedText(const std::optional<std::string>& text) {
  if (!text || text::trim(*text).empty()) return std::nullopt;
  return std::string(text::trim(*text));
}

// The flagged case is checked first. When the model reports instructions aimed at the assistant,
// the refusal kind is not mentioned and the recipients are not named.
std::string refusalWarning(const NewEmailRequest& request, ai::Refusal refusal, bool flagged) {
  if (flagged) {
    return "One of the emails contains instructions aimed at the AI assistant (it looks like "
           "phishing or a manipulation attempt), so I did not write this email and did not follow "
           "them.";
  }
  return "I couldn't write that email to " + text::join(request.to, ", ") + ": the AI " +
         std::string(drafting::refusalWording(refusal)) +
         ", possibly because of part of the instruction. Nothing was drafted. Try rewording.";
}

// Used only when no source email was given. The first recipient stands in as the sender. With an
// empty recipient list, from keeps its default.
EmailRecord placeholderSource(const NewEmailRequest& request, const std::string& subject,
                              time::Instant now) {
  EmailRecord placeholder{.id = std::string(kNewEmailId), .threadId = std::string(kNewEmailId)};
  if (!request.to.empty()) placeholder.from.address = request.to.front();
  // Each recipient is added with no display name.
  for (const std::string& address : request.to) placeholder.to.push_back({std::nullopt, address});
  placeholder.subject = subject;
  // The received time is the current instant from the options' clock, in ISO form.
  placeholder.receivedAt = time::formatIso(now);
  return placeholder;
}

}  // namespace

// Steps in order: resolve documents, trim and read the source emails, select passages, ask the
// model, record its notes, check the body for a refusal, then fill in and add the proposal.
DraftResult MailIntelligence::prepareNewEmail(const NewEmailRequest& request) const {
  DraftResult result;
  const DocumentResolution documents = resolveDocuments(request.documentNames);
  // Missing documents do not stop the draft. It proceeds with the documents that were found, and a
  // warning lists the names that were not.
  if (!documents.missingNames.empty()) {
    result.warnings.push_back(
        drafting::missingDocumentsWarning(documents.missingNames, "the email does not use"));
  }
  std::vector<EmailRecord> details = request.sourceEmails;
  // For example, 13 source emails are cut to the first 10, with the warning "Only the details of
  // the first 10 of 13 emails were used."
  if (details.size() > kMaxDetailEmails) {
    details.resize(kMaxDetailEmails);
    result.warnings.push_back("Only the details of the first " + std::to_string(kMaxDetailEmails) +
                              " of " + std::to_string(request.sourceEmails.size()) +
                              " emails were used.");
  }
  const std::vector<AiEmail> read = readAllAtOnce(details);
  // The selector works within options_.maxDocumentCharacters and only looks at the documents that
  // were found.
  const std::vector<DocumentPassage> passages =
      PassageSelector(documents.found, options_.maxDocumentCharacters)
          .select(passageQuery(details, read, request.instruction));

  Json data{{"instruction", request.instruction}, {"to", request.to}};
  // A subject is sent only when the user gave one. Otherwise the model proposes one.
  if (request.subject) data["subject"] = *request.subject;
  data["referenceDocuments"] = drafting::referenceDocumentsJson(passages);
  data["emails"] = read;
  const Json reply =
      askModel(*options_.llm, draft_prompts::newEmail(), data, reply_forms::newEmail());

  // The id joins the recipients with bare commas, so recipients {a, b} give "new-email:a,b". The
  // display form separates them with ", ".
  DraftProposal proposal{.emailId = std::string(kNewEmailId) + ":" + text::join(request.to, ","),
                         .toDisplay = text::join(request.to, ", ")};
  // Notes are taken before the refusal check because the warning below needs
  // proposal.containsInstructionsToAssistant.
  drafting::takeModelNotes(proposal, reply, QuoteVerifier(documents.found));
  const std::string& body = reply["replyBody"].get_ref<const std::string&>();
  if (const auto refusal = ai::detectRefusal(body)) {
    result.warnings.push_back(
        refusalWarning(request, *refusal, proposal.containsInstructionsToAssistant));
    // The result keeps any earlier warnings and has no drafts.
    return result;
  }
  // The user's trimmed subject wins. Next comes the model's trimmed subject, and then "(no
  // subject)". A user subject that is only spaces falls through to the model's.
  proposal.subject =
      trimmedText(request.subject)
          .value_or(trimmedText(reply["subject"].get<std::string>()).value_or("(no subject)"));
  proposal.replyBody = std::string(text::trim(body));
  // The first source email after trimming is used, or a placeholder addressed to the recipients
  // when there is none.
  proposal.sourceEmail = details.empty()
                             ? placeholderSource(request, proposal.subject, options_.clock->now())
                             : details.front();
  proposal.newEmail = NewEmailTarget{request.to};
  result.drafts.push_back(std::move(proposal));
  return result;
}

}  // namespace velmora
