/*
 * Summarizes the first maxEmailsToSummarize emails in batches. Within a batch, all emails are read
 * in parallel, and the readable ones go to the model in a single request. Each email in the batch
 * then gets one SummaryItem in batch order: the model's entry, a "could not be read" line, or the
 * no-summary placeholder. Batches run at most kModelCallsAtOnce at a time. Their overall summaries
 * are joined with spaces, and emails past the cap are counted as skipped.
 */
#include <exception>
#include <map>
#include <optional>

#include "base/parallel_map.hpp"
#include "base/regex.hpp"
#include "base/text.hpp"
#include "intelligence/batches.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "intelligence/model_exchange.hpp"
#include "intelligence/reply_forms.hpp"

namespace velmora {
namespace {

// Used when an email was read but the model returned no entry for its id.
constexpr std::string_view kNoSummary = "(No summary was produced for this email.)";

// One batch's outcome, which the caller merges in batch order.
struct BatchSummary {
  std::string overallSummary;
  std::vector<SummaryItem> items;
};

// The owner's instruction is appended word for word as a style request after the fixed guidance.
std::string summarySystemMessage(const std::optional<std::string>& instruction) {
  std::string message = openingWithNotice("You summarize emails for their owner.");
  message +=
      "\nWrite each summary in 1-2 short plain sentences from the owner's point of view (for "
      "example \"Sam asks for the venue address before Friday\"). Set actionNeeded to what the "
      "owner must do, or null if nothing. overallSummary: 2-4 sentences covering all the emails "
      "together. Return one entry per email, using the email's exact id.";
  if (instruction) message += "\nThe owner asked for this style: " + *instruction;
  return message;
}

// The model's entries for this batch's ids; a later entry for the same id wins.
std::map<std::string, Json> entriesById(const Json& reply, const std::vector<EmailRecord>& batch) {
  // Entries whose id is not in the batch are ignored, so an id the model invents never creates an
  // item.
  std::map<std::string, Json> entries;
  for (const Json& entry : reply["emails"]) {
    const std::string& id = entry["emailId"].get_ref<const std::string&>();
    if (hasEmailId(batch, id)) entries[id] = entry;
  }
  return entries;
}

// With a null entry the item keeps the placeholder summary, no action and a false flag.
// actionNeeded is taken only when it is a string, so a null or missing value leaves it empty.
SummaryItem summaryItem(const EmailRecord& email, const AiEmail& read, const Json* entry) {
  SummaryItem item{.emailId = email.id,
                   .fromDisplay = nameOrAddress(email.from),
                   .subject = email.subject,
                   .receivedAt = email.receivedAt,
                   .summary = std::string(kNoSummary),
                   .attachmentNames = read.attachmentNames};
  if (entry) {
    item.summary = (*entry)["summary"].get<std::string>();
    const auto action = entry->find("actionNeeded");
    if (action != entry->end() && action->is_string())
      item.actionNeeded = action->get<std::string>();
    item.containsInstructionsToAssistant = (*entry)["containsInstructionsToAssistant"].get<bool>();
  }
  return item;
}

// One e-mail that could not be read (too large, gone, a broken connection): its own line
// says so, and the others are summarized all the same.
struct ReadOutcome {
  // Set when reading succeeded.
  std::optional<AiEmail> email;
  // The exception's message when reading failed, and empty otherwise.
  std::string failure;
};

// The item has no action and no attachment names, and the failure text is embedded in the summary.
SummaryItem unreadItem(const EmailRecord& email, const std::string& failure) {
  return {.emailId = email.id,
          .fromDisplay = nameOrAddress(email.from),
          .subject = email.subject,
          .receivedAt = email.receivedAt,
          .summary = "(This email could not be read: " + failure + ")"};
}

// The result is false when no instruction was given.
bool asksForBullets(const std::optional<std::string>& instruction) {
  static const Regex kBullets("bullet|point form|list form");
  return instruction && kBullets.test(*instruction);
}

}  // namespace

SummaryResult MailIntelligence::summarizeEmails(
    const std::vector<EmailRecord>& emails, const std::optional<std::string>& instruction) const {
  // For example, 130 emails with a cap of 100 are cut to 100, and skippedCount becomes 30.
  const std::size_t taken = std::min(emails.size(), options_.maxEmailsToSummarize);
  const std::vector<EmailRecord> summarized(emails.begin(),
                                            emails.begin() + static_cast<std::ptrdiff_t>(taken));
  const std::string systemMessage = summarySystemMessage(instruction);

  const auto summarizeBatch = [&](const std::vector<EmailRecord>& batch, std::size_t) {
    // The limit is the batch size, so every email in the batch is read at once. Each failure is
    // caught per email, so one bad email does not stop the batch. read[i] is paired with batch[i]
    // below.
    const std::vector<ReadOutcome> read = mapWithLimit(
        batch, batch.size(), [this](const EmailRecord& email, std::size_t) {
          try {
            return ReadOutcome{readForAi(email), ""};
          } catch (const std::exception& error) {
            return ReadOutcome{std::nullopt, error.what()};
          }
        });
    std::vector<AiEmail> readable;
    for (const ReadOutcome& each : read) {
      if (each.email) readable.push_back(*each.email);
    }
    BatchSummary summary;
    std::map<std::string, Json> entries;
    // When nothing in the batch could be read, the model is not called and the batch's overall
    // summary stays empty.
    if (!readable.empty()) {
      const Json reply = askModel(*options_.llm, systemMessage, Json{{"emails", readable}},
                                  reply_forms::summaryBatch());
      // Matching is done against the whole batch. Ids of unread emails cannot reach the model, and
      // the loop below handles those emails first.
      entries = entriesById(reply, batch);
      summary.overallSummary = reply["overallSummary"].get<std::string>();
    }
    // Items follow the batch's own order, not the order of the model's entries.
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!read[i].email) {
        summary.items.push_back(unreadItem(batch[i], read[i].failure));
        continue;
      }
      const auto entry = entries.find(batch[i].id);
      summary.items.push_back(summaryItem(batch[i], *read[i].email,
                                          entry == entries.end() ? nullptr : &entry->second));
    }
    return summary;
  };
  const std::vector<BatchSummary> batches = mapWithLimit(
      inBatches(summarized, options_.summaryBatchSize), kModelCallsAtOnce, summarizeBatch);

  // skippedCount is the number of emails beyond the cap. It is zero when all of them fit.
  SummaryResult result{.skippedCount = emails.size() - taken};
  std::string overall;
  for (const BatchSummary& batch : batches) {
    // A space goes before every batch's text except the first. The batch is identified by address,
    // not by comparing contents.
    if (&batch != &batches.front()) overall += ' ';
    overall += batch.overallSummary;
    result.items.insert(result.items.end(), batch.items.begin(), batch.items.end());
  }
  // Trimming removes surrounding spaces, for example when the first or last batch had no readable
  // email.
  result.overallSummary = std::string(text::trim(overall));
  // asBullets is set only to true. Otherwise it stays empty rather than false.
  if (asksForBullets(instruction)) result.asBullets = true;
  return result;
}

}  // namespace velmora
