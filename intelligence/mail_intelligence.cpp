/*
 * Keeps the options shared by the operations in the other files, along with small helpers. These
 * read an e-mail for the model through the mail provider, read a whole list, and resolve document
 * names through the optional document store.
 */
#include "intelligence/mail_intelligence.hpp"

#include "base/parallel_map.hpp"

namespace velmora {

MailIntelligence::MailIntelligence(MailIntelligenceOptions options)
    : options_(std::move(options)) {}

std::string MailIntelligence::dataDestination() const {
  return options_.llm->dataDestination();
}

AiEmail MailIntelligence::readForAi(const EmailRecord& email) const {
  return velmora::readForAi(*options_.mailProvider, email, options_.maxBodyCharacters);
}

std::vector<AiEmail> MailIntelligence::readAllAtOnce(const std::vector<EmailRecord>& emails) const {
  // The concurrency limit is the list's size, so every e-mail may be read at the same time.
  return mapWithLimit(emails, emails.size(),
                      [this](const EmailRecord& email, std::size_t) { return readForAi(email); });
}

DocumentResolution MailIntelligence::resolveDocuments(const std::vector<std::string>& names) const {
  // Without a document store, no document is found and every requested name is reported missing.
  if (options_.documents) return options_.documents->resolve(names);
  return {.found = {}, .missingNames = names};
}

}  // namespace velmora
