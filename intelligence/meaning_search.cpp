/*
 * Judges e-mails by topic with the model. classifyByMeaning cuts the list into batches of
 * classificationBatchSize and sends each batch's ids, senders, subjects and shortened snippets
 * with the topic, running at most kModelCallsAtOnce at a time. It then merges the returned ids.
 * searchByMeaning asks the mailbox for candidates matching the query's other conditions, capped at
 * meaningSearchCandidateLimit, and keeps the matches in the mailbox's order up to the query's own
 * limit. filterByMeaning keeps the matching e-mails of a given list.
 */
#include "base/parallel_map.hpp"
#include "base/utf8.hpp"
#include "intelligence/batches.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "intelligence/model_exchange.hpp"
#include "intelligence/reply_forms.hpp"

namespace velmora {
namespace {

constexpr std::size_t kSnippetCharacters = 200;

const std::string& classificationSystemMessage() {
  static const std::string message =
      openingWithNotice("You decide which emails are about a topic.") +
      "\nReturn matchingEmailIds: the ids of emails that are about the topic (judge by meaning, "
      "not exact words: for example a \"screening call\" invitation is about an interview). "
      "Include an email when it is clearly about the topic; leave out unrelated ones. Only use "
      "ids from the provided list.";
  return message;
}

// Only what classification needs: no body is read.
Json classificationEmail(const EmailRecord& email) {
  // The snippet is cut to at most kSnippetCharacters code points.
  return Json{{"id", email.id},
              {"from", nameOrAddress(email.from)},
              {"subject", email.subject},
              {"snippet", utf8::firstCodePoints(email.snippet, kSnippetCharacters)}};
}

std::set<std::string> idsInBatch(const Json& reply, const std::vector<EmailRecord>& batch) {
  std::set<std::string> ids;
  // Ids the model returns that are not in this batch are dropped, which keeps the overall result a
  // subset of the given ids.
  for (const Json& id : reply["matchingEmailIds"]) {
    const std::string& text = id.get_ref<const std::string&>();
    if (hasEmailId(batch, text)) ids.insert(text);
  }
  return ids;
}

}  // namespace

std::set<std::string> MailIntelligence::classifyByMeaning(const std::vector<EmailRecord>& emails,
                                                          const std::string& topic) const {
  const auto classifyBatch = [&](const std::vector<EmailRecord>& batch, std::size_t) {
    Json shown = Json::array();
    for (const EmailRecord& email : batch) shown.push_back(classificationEmail(email));
    const Json reply = askModel(*options_.llm, classificationSystemMessage(),
                                Json{{"topic", topic}, {"emails", std::move(shown)}},
                                reply_forms::classificationBatch());
    return idsInBatch(reply, batch);
  };
  std::set<std::string> matching;
  // Each batch yields its own set; merge moves its ids into matching, and an id already present
  // stays behind in the batch's set.
  for (std::set<std::string>& ids : mapWithLimit(
           inBatches(emails, options_.classificationBatchSize), kModelCallsAtOnce, classifyBatch)) {
    matching.merge(ids);
  }
  return matching;
}

MeaningSearchResult MailIntelligence::searchByMeaning(const MailQuery& query) const {
  MailQuery candidatesQuery = query;
  // The topic is removed so the mailbox does not filter by it, and the query's own limit is
  // replaced by the candidate cap.
  candidatesQuery.topic.reset();
  candidatesQuery.limit = static_cast<std::int64_t>(options_.meaningSearchCandidateLimit);
  const std::vector<EmailRecord> candidates = options_.mailProvider->searchEmails(candidatesQuery);

  MeaningSearchResult result{
      .examinedCount = candidates.size(),
      .truncated = candidates.size() >= options_.meaningSearchCandidateLimit};
  // An absent topic is sent to the model as an empty string.
  const std::set<std::string> matching = classifyByMeaning(candidates, query.topic.value_or(""));
  for (const EmailRecord& candidate : candidates) {
    // The check comes before the push: with limit 10 the loop stops after 10 matches, limit 0
    // keeps none, and no limit keeps every match.
    if (query.limit && static_cast<std::int64_t>(result.emails.size()) >= *query.limit) break;
    if (matching.contains(candidate.id)) result.emails.push_back(candidate);
  }
  return result;
}

std::vector<EmailRecord> MailIntelligence::filterByMeaning(const std::vector<EmailRecord>& emails,
                                                           const std::string& topic) const {
  const std::set<std::string> matching = classifyByMeaning(emails, topic);
  std::vector<EmailRecord> kept;
  for (const EmailRecord& email : emails) {
    if (matching.contains(email.id)) kept.push_back(email);
  }
  return kept;
}

}  // namespace velmora
