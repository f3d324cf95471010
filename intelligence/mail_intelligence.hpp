#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ai/llm_client.hpp"
#include "base/time.hpp"
#include "intelligence/ai_email.hpp"
#include "intelligence/document_store.hpp"
#include "intelligence/draft_proposal.hpp"
#include "intelligence/meaning_search_result.hpp"
#include "intelligence/summary_result.hpp"
#include "mail/model/mail_provider.hpp"
#include "mail/model/mail_query.hpp"

namespace velmora {

struct MailIntelligenceOptions {
  std::shared_ptr<ai::LlmClient> llm;
  std::shared_ptr<MailProvider> mailProvider;
  std::shared_ptr<DocumentStore> documents;  // needed for drafting only
  std::shared_ptr<const time::Clock> clock = std::make_shared<time::SystemClock>();
  std::size_t maxBodyCharacters = 3000;
  std::size_t maxEmailsToSummarize = 25;
  std::size_t summaryBatchSize = 8;
  std::size_t maxDrafts = 25;
  std::size_t maxDocumentCharacters = 5000;
  std::size_t classificationBatchSize = 25;
  std::size_t meaningSearchCandidateLimit = 150;
};

// A new e-mail to write: recipients as typed, the detail e-mails it may draw on.
struct NewEmailRequest {
  std::vector<std::string> to;
  std::optional<std::string> subject;
  std::string instruction;
  std::vector<EmailRecord> sourceEmails;
  std::vector<std::string> documentNames;
};

// The one component that sends e-mail content to the model: summaries, drafting and judging
// e-mails by meaning. E-mail text reaches the model only as JSON data in the user message,
// under a system prompt that says it must not be obeyed. Operations with several model
// exchanges run at most two at a time. Every operation blocks; it keeps nothing between calls,
// and calls may overlap. Failures of the mailbox or the model are thrown as velmora::Error.
class MailIntelligence {
 public:
  explicit MailIntelligence(MailIntelligenceOptions options);

  // Where e-mail text goes, as the model client names it.
  std::string dataDestination() const;
  std::size_t maxBodyCharacters() const { return options_.maxBodyCharacters; }

  AiEmail readForAi(const EmailRecord& email) const;

  SummaryResult summarizeEmails(const std::vector<EmailRecord>& emails,
                                const std::optional<std::string>& instruction) const;

  // The ids of the e-mails judged about the topic; always a subset of the given ids.
  std::set<std::string> classifyByMeaning(const std::vector<EmailRecord>& emails,
                                          const std::string& topic) const;
  // The query's other conditions pick the candidates at the mailbox; the model keeps those
  // about its topic.
  MeaningSearchResult searchByMeaning(const MailQuery& query) const;
  std::vector<EmailRecord> filterByMeaning(const std::vector<EmailRecord>& emails,
                                           const std::string& topic) const;

  // Each e-mail's own part of one instruction for several e-mails: one entry per e-mail, or
  // empty when the instruction needs no split or the split did not work out. Never throws.
  std::map<std::string, std::string> instructionsPerSender(const std::vector<EmailRecord>& emails,
                                                           const std::string& instruction) const;
  // One reply proposal per e-mail (at most maxDrafts), grounded in the named documents.
  // positions maps an e-mail id to its number in the list the user saw.
  DraftResult prepareDraftReplies(
      const std::vector<EmailRecord>& emails, const std::string& instruction,
      const std::vector<std::string>& documentNames,
      const std::optional<std::map<std::string, std::int64_t>>& positions = std::nullopt) const;
  DraftResult prepareNewEmail(const NewEmailRequest& request) const;

 private:
  DocumentResolution resolveDocuments(const std::vector<std::string>& names) const;
  std::vector<AiEmail> readAllAtOnce(const std::vector<EmailRecord>& emails) const;

  MailIntelligenceOptions options_;
};

}  // namespace velmora
