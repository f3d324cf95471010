/*
 * Implements mail operations over GmailApi. Searches list message ids page by page, then read each
 * message's metadata in parallel. Label work goes through a shared GmailLabels cache. Bulk label
 * changes use batchModify in fixed-size chunks, while trash and untrash send one request per
 * message; both report a ChangeResult for each id in input order instead of throwing. Drafts are
 * built as MIME text and saved base64url-encoded. The user's own address is fetched once and
 * cached under its own mutex.
 */
#include "mail/gmail/gmail_provider.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "base/collation.hpp"
#include "base/parallel_map.hpp"
#include "base/text.hpp"
#include "mail/gmail/gmail_message.hpp"
#include "mail/gmail/gmail_search.hpp"
#include "mail/message/address_header.hpp"
#include "mail/message/base64.hpp"
#include "mail/message/outgoing_message.hpp"
#include "mail/oauth/json_text.hpp"

namespace velmora {
namespace {

std::vector<ChangeResult> allFailed(const std::vector<std::string>& ids, const std::string& error) {
  std::vector<ChangeResult> results;
  for (const std::string& id : ids) results.push_back({id, false, error});
  return results;
}

std::string plural(std::size_t count) {
  return count == 1 ? "" : "s";
}

}  // namespace

// api_ reads the members of options_ after they are moved in, and labels_ keeps a reference to
// api_, so this relies on options_, api_ and labels_ being declared in that order.
GmailProvider::GmailProvider(GmailProviderOptions options)
    : options_(std::move(options)),
      api_(options_.http, options_.tokens, options_.serviceBaseUrl, options_.retry),
      labels_(api_) {}

std::vector<std::string> GmailProvider::listIds(const std::string& search,
                                                std::size_t maximum) const {
  std::vector<std::string> ids;
  std::optional<std::string> pageToken;
  std::set<std::string> tokensSeen;
  // Each page asks only for what is still missing, capped at kPageSize. With a maximum of 0 no
  // request is made and the result is empty.
  while (ids.size() < maximum) {
    UrlParameters query;
    if (!search.empty()) query.emplace_back("q", search);
    query.emplace_back("maxResults", std::to_string(std::min(kPageSize, maximum - ids.size())));
    if (pageToken) query.emplace_back("pageToken", *pageToken);
    const Json page = api_.send({"GET", "/messages", query, std::nullopt}).value_or(Json::object());
    const Json messages = page.is_object() ? page.value("messages", Json::array()) : Json::array();
    for (const Json& message : messages.is_array() ? messages : Json::array()) {
      ids.push_back(textOf(message, "id"));
    }
    const std::string next = textOf(page, "nextPageToken");
    // A token that comes back would list the same pages for ever.
    if (next.empty() || !tokensSeen.insert(next).second) break;
    pageToken = next;
  }
  // Guards against a page longer than requested, so at most maximum ids are returned.
  if (ids.size() > maximum) ids.resize(maximum);
  return ids;
}

std::vector<EmailRecord> GmailProvider::readSummaries(const std::vector<std::string>& ids) const {
  // Results come back in the order of ids, with up to kConcurrency requests at a time.
  return mapWithLimit(ids, kConcurrency, [this](const std::string& id, std::size_t) {
    const std::optional<Json> message = api_.send({"GET",
                                                   "/messages/" + id,
                                                   {{"format", "metadata"},
                                                    {"metadataHeaders", "From"},
                                                    {"metadataHeaders", "To"},
                                                    {"metadataHeaders", "Subject"}},
                                                   std::nullopt});
    // An empty answer gives a record with empty fields and the "(no subject)" placeholder.
    return gmailSummary(message.value_or(Json::object()));
  });
}

std::vector<EmailRecord> GmailProvider::searchEmails(const MailQuery& query) {
  return searchEmailsFrom(query, 0);
}

std::vector<EmailRecord> GmailProvider::searchEmailsFrom(const MailQuery& query, std::size_t skip) {
  if (query.needsReply.value_or(false)) {
    // Which conversations await a reply shows only after reading them, from the first on.
    std::vector<EmailRecord> found = searchUnanswered(query);
    // skip counts results here, so the unanswered search always starts from the first conversation
    // and then drops the first skip found.
    found.erase(found.begin(),
                found.begin() + static_cast<std::ptrdiff_t>(std::min(skip, found.size())));
    return found;
  }
  // A missing or negative limit becomes 0, which lists nothing, so a query needs a positive limit
  // to get results.
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(query.limit.value_or(0), 0));
  // Listing ids is cheap (500 a request); only the page's own messages are read.
  std::vector<std::string> ids = listIds(toGmailSearch(query), limit);
  ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min(skip, ids.size())));
  return readSummaries(ids);
}

std::vector<EmailRecord> GmailProvider::searchUnanswered(const MailQuery& query) const {
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(query.limit.value_or(0), 0));
  // -from:me leaves out the user's own messages. Trimming removes the leading space when the query
  // has no other terms.
  const std::string search(text::trim(toGmailSearch(query) + " -from:me"));
  const std::vector<EmailRecord> candidates =
      readSummaries(listIds(search, std::min(kPageSize, 5 * limit)));
  std::vector<EmailRecord> firstOfThread;
  std::set<std::string> threads;
  for (const EmailRecord& candidate : candidates) {
    // Only the first listed message of each thread is kept, so each thread is checked once.
    if (threads.insert(candidate.threadId).second) firstOfThread.push_back(candidate);
  }
  const std::vector<bool> unanswered =
      mapWithLimit(firstOfThread, kConcurrency, [this](const EmailRecord& candidate, std::size_t) {
        const Json thread = api_.send({"GET",
                                       "/threads/" + candidate.threadId,
                                       {{"format", "minimal"}},
                                       std::nullopt})
                                .value_or(Json::object());
        const Json messages =
            thread.is_object() ? thread.value("messages", Json::array()) : Json::array();
        // An unreadable or empty thread counts as unanswered.
        if (!messages.is_array() || messages.empty()) return true;
        const Json labels = messages.back().is_object()
                                ? messages.back().value("labelIds", Json::array())
                                : Json::array();
        // A thread counts as answered when its last message carries SENT.
        return !(labels.is_array() &&
                 std::find(labels.begin(), labels.end(), Json("SENT")) != labels.end());
      });
  std::vector<EmailRecord> results;
  // Stops at limit and keeps the listing's order.
  for (std::size_t i = 0; i < firstOfThread.size() && results.size() < limit; ++i) {
    if (unanswered[i]) results.push_back(firstOfThread[i]);
  }
  return results;
}

std::size_t GmailProvider::countEmails(const MailQuery& query) {
  // The count is capped at kCountLimit, so any larger number of matches reports that cap.
  return listIds(toGmailSearch(query), kCountLimit).size();
}

EmailContent GmailProvider::readEmailContent(const std::string& emailId) {
  const std::optional<Json> message =
      api_.send({"GET", "/messages/" + emailId, {{"format", "full"}}, std::nullopt});
  return gmailContent(emailId, message.value_or(Json::object()));
}

void GmailProvider::createLabel(const std::string& name) {
  labels_.idFor(name);
}

std::vector<std::string> GmailProvider::listLabelNames() {
  std::vector<std::string> names = labels_.userLabelNames();
  // Sorted by locale for display, unlike the service order that userLabelNames keeps.
  text::sortLocaleAware(names);
  return names;
}

std::map<std::string, std::size_t> GmailProvider::listLabelSizes() {
  const std::vector<std::string> names = labels_.userLabelNames();
  // With more than kLabelSizeLimit labels the result is an empty map and no label is read.
  if (names.size() > kLabelSizeLimit) return {};
  const auto sizes =
      mapWithLimit(names, kConcurrency, [this](const std::string& name, std::size_t) {
        std::optional<std::size_t> size;
        // A name that no longer has an id in the cache is left out of the result.
        const std::optional<std::string> id = labels_.idOf(name);
        if (!id) return size;
        const Json label =
            api_.send({"GET", "/labels/" + *id, {}, std::nullopt}).value_or(Json::object());
        if (label.is_object() && label.contains("messagesTotal") &&
            label["messagesTotal"].is_number()) {
          // messagesTotal is read as a double and clamped at 0 before the conversion.
          size = static_cast<std::size_t>(std::max(0.0, label["messagesTotal"].get<double>()));
        }
        return size;
      });
  std::map<std::string, std::size_t> result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Labels whose size could not be read are absent from the map rather than shown as 0.
    if (sizes[i]) result[names[i]] = *sizes[i];
  }
  return result;
}

void GmailProvider::deleteEmptyLabel(const std::string& name) {
  // The lookup trims the name and ignores case. It returns the stored spelling, which the messages
  // and forget use.
  const auto label = labels_.findUserLabel(name);
  if (!label) throw Error(fmt::format("There is no label called \"{}\".", name));
  const auto& [storedName, id] = *label;
  const Json details =
      api_.send({"GET", "/labels/" + id, {}, std::nullopt}).value_or(Json::object());
  // Without a readable count the label is kept, so a label is deleted only after it has been shown
  // to be empty.
  if (!details.is_object() || !details.contains("messagesTotal") ||
      !details["messagesTotal"].is_number()) {
    throw Error(
        fmt::format("Could not tell whether \"{}\" is empty, so it was not deleted.", storedName));
  }
  const auto total = details["messagesTotal"].get<double>();
  if (total > 0) {
    const auto count = static_cast<std::size_t>(total);
    throw Error(fmt::format("The label \"{}\" still has {} email{}, so it was not deleted.",
                            storedName, count, plural(count)));
  }
  api_.send({"DELETE", "/labels/" + id, {}, std::nullopt});
  // The cache drops the label only after the DELETE returns; a thrown GmailApiError leaves it
  // cached.
  labels_.forget(storedName);
}

std::vector<ChangeResult> GmailProvider::batchModify(const std::vector<std::string>& ids,
                                                     const std::vector<std::string>& add,
                                                     const std::vector<std::string>& remove) const {
  std::vector<ChangeResult> results;
  // Chunks of kBatchModifySize ids, one request each. A failed chunk marks only its own ids as
  // failed, and later chunks still run.
  for (std::size_t start = 0; start < ids.size(); start += kBatchModifySize) {
    const std::vector<std::string> chunk(
        ids.begin() + static_cast<std::ptrdiff_t>(start),
        ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kBatchModifySize)));
    Json body = {{"ids", chunk}};
    if (!add.empty()) body["addLabelIds"] = add;
    if (!remove.empty()) body["removeLabelIds"] = remove;
    try {
      api_.send({"POST", "/messages/batchModify", {}, body});
      // The answer is not read; a request that does not throw counts as success for every id in
      // the chunk.
      for (const std::string& id : chunk) results.push_back({id, true, std::nullopt});
    } catch (const std::exception& error) {
      for (ChangeResult& failed : allFailed(chunk, error.what()))
        results.push_back(std::move(failed));
    }
  }
  return results;
}

std::vector<ChangeResult> GmailProvider::moveEmailsToLabel(const std::vector<std::string>& emailIds,
                                                           const std::string& label) {
  // idFor may create the label, and it runs before any message is changed; if it throws, no
  // results are returned.
  return batchModify(emailIds, {labels_.idFor(label)}, {"INBOX"});
}

std::map<std::size_t, ChangeResult> GmailProvider::modifyGrouped(
    const std::vector<std::string>& ids,
    const std::map<LabelChange, std::vector<std::size_t>>& groups) const {
  std::map<std::size_t, ChangeResult> resultAt;
  for (const auto& [change, positions] : groups) {
    std::vector<std::string> changed;
    for (const std::size_t i : positions) changed.push_back(ids[i]);
    const std::vector<ChangeResult> applied = batchModify(changed, change.added, change.removed);
    // applied holds one entry per id in changed, in the same order, so its k-th result belongs to
    // positions[k].
    for (std::size_t k = 0; k < positions.size(); ++k) resultAt[positions[k]] = applied[k];
  }
  return resultAt;
}

std::vector<ChangeResult> GmailProvider::putEmailsBack(
    const std::vector<std::string>& emailIds, const std::optional<std::string>& label,
    const std::map<std::string, std::vector<std::string>>& formerLabels) {
  // existingIdFor never creates the label; a label name with no known id leaves only the inbox
  // step.
  const std::optional<std::string> labelId = label ? labels_.existingIdFor(*label) : std::nullopt;
  std::vector<ChangeResult> results;
  std::map<LabelChange, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < emailIds.size(); ++i) {
    results.push_back({emailIds[i], true, std::nullopt});
    const auto former = formerLabels.find(emailIds[i]);
    // Without its former labels a message goes back to the inbox without the label.
    const auto had = [&](const std::string& id) {
      return former == formerLabels.end() ? id == "INBOX"
                                          : std::find(former->second.begin(), former->second.end(),
                                                      id) != former->second.end();
    };
    // Example: a message with former labels [INBOX] moved to Work gets INBOX added and Work
    // removed; one with former labels [INBOX, Work] only gets INBOX added.
    LabelChange change;
    if (had("INBOX")) change.added.push_back("INBOX");
    if (labelId && !had(*labelId)) change.removed.push_back(*labelId);
    // One that already had the label and was not in the inbox was not changed at all.
    if (!change.added.empty() || !change.removed.empty()) groups[change].push_back(i);
  }
  // Results start as successes, and only grouped messages take the outcome of their batch.
  for (auto& [i, result] : modifyGrouped(emailIds, groups)) results[i] = std::move(result);
  return results;
}

std::vector<ChangeResult> GmailProvider::archiveEmails(const std::vector<std::string>& emailIds) {
  return batchModify(emailIds, {}, {"INBOX"});
}

std::vector<ChangeResult> GmailProvider::setReadState(const std::vector<std::string>& emailIds,
                                                      bool read) {
  // Read state is the UNREAD label: marking read removes it, and marking unread adds it.
  return read ? batchModify(emailIds, {}, {"UNREAD"}) : batchModify(emailIds, {"UNREAD"}, {});
}

std::vector<ChangeResult> GmailProvider::eachMessage(const std::vector<std::string>& ids,
                                                     const std::string& action) const {
  // One request per message; each failure is caught into that message's own result.
  return mapWithLimit(ids, kConcurrency, [&](const std::string& id, std::size_t) {
    try {
      api_.send({"POST", "/messages/" + id + "/" + action, {}, std::nullopt});
      return ChangeResult{id, true, std::nullopt};
    } catch (const std::exception& error) {
      return ChangeResult{id, false, error.what()};
    }
  });
}

std::vector<ChangeResult> GmailProvider::moveEmailsToTrash(
    const std::vector<std::string>& emailIds) {
  return eachMessage(emailIds, "trash");
}

std::vector<ChangeResult> GmailProvider::restoreEmailsFromTrash(
    const std::vector<std::string>& emailIds,
    const std::map<std::string, std::vector<std::string>>& savedLabels) {
  // Untrash runs first, and labels are re-applied only to the messages it restored.
  std::vector<ChangeResult> results = eachMessage(emailIds, "untrash");
  // Messages whose remaining labels are equal get them back in one request.
  std::map<LabelChange, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto saved = savedLabels.find(results[i].emailId);
    if (!results[i].succeeded || saved == savedLabels.end()) continue;
    LabelChange change;
    for (const std::string& label : saved->second) {
      // TRASH would send the message back to the trash, and SPAM, SENT and DRAFT are left out as
      // well.
      if (label != "TRASH" && label != "SPAM" && label != "SENT" && label != "DRAFT")
        change.added.push_back(label);
    }
    // Sorting makes equal label sets equal LabelChange keys, whatever order they were saved in.
    std::sort(change.added.begin(), change.added.end());
    if (!change.added.empty()) groups[change].push_back(i);
  }
  for (const auto& [i, applied] : modifyGrouped(emailIds, groups)) {
    // Messages that were in no group, or whose batch succeeded, keep their untrash result.
    if (applied.succeeded) continue;
    results[i] = {emailIds[i], false,
                  "Restored from Trash, but its labels could not be re-applied: " +
                      applied.errorMessage.value_or("")};
  }
  return results;
}

std::string GmailProvider::ownAddress() {
  std::lock_guard lock(addressMutex_);
  // The first caller reads /profile under the lock and later callers reuse the result; an empty
  // emailAddress is cached as well.
  if (!ownAddress_) {
    const Json profile = api_.send({"GET", "/profile", {}, std::nullopt}).value_or(Json::object());
    ownAddress_ = textOf(profile, "emailAddress");
  }
  return *ownAddress_;
}

std::string GmailProvider::saveDraft(const std::string& raw,
                                     const std::optional<std::string>& threadId) const {
  Json message = {{"raw", base64::encodeUrl(raw)}};
  // threadId places the draft in the original conversation.
  if (threadId) message["threadId"] = *threadId;
  const Json draft =
      api_.send({"POST", "/drafts", {}, Json{{"message", message}}}).value_or(Json::object());
  return textOf(draft, "id");
}

std::string GmailProvider::createDraft(const NewDraftRequest& request) {
  MimeDraft draft;
  draft.from = ownAddress();
  // Recipients are joined into one To value, separated by a comma and a space.
  draft.to = text::join(request.to, ", ");
  draft.subject = request.subject;
  draft.bodyText = request.bodyText;
  // options_.clock supplies the time passed to buildMimeMessage.
  return saveDraft(buildMimeMessage(draft, options_.clock->now()), std::nullopt);
}

std::string GmailProvider::createDraftReply(const ReplyDraftRequest& request) {
  const Json original = api_.send({"GET",
                                   "/messages/" + request.inReplyToMessageId,
                                   {{"format", "metadata"},
                                    {"metadataHeaders", "Message-ID"},
                                    {"metadataHeaders", "References"},
                                    {"metadataHeaders", "Subject"},
                                    {"metadataHeaders", "From"},
                                    {"metadataHeaders", "Reply-To"}},
                                   std::nullopt})
                            .value_or(Json::object());
  std::map<std::string, std::string> headers;
  // Unlike gmailSummary, these header values are kept as received, without UTF-8 sanitizing.
  const Json list =
      original.is_object() && original.contains("payload") && original["payload"].is_object()
          ? original["payload"].value("headers", Json::array())
          : Json::array();
  for (const Json& header : list.is_array() ? list : Json::array()) {
    headers[text::toLower(textOf(header, "name"))] = textOf(header, "value");
  }
  const auto header = [&](const char* name) {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  };
  // Headers missing from the original reach replyDraft as empty strings.
  const MimeDraft draft = replyDraft(
      ownAddress(),
      {addressHeaderFromDecoded(header("from")), addressHeaderFromDecoded(header("reply-to")),
       header("subject"), header("message-id"), header("references")},
      request.bodyText);
  return saveDraft(buildMimeMessage(draft, options_.clock->now()), textOf(original, "threadId"));
}

std::map<std::string, std::string> GmailProvider::findDraftIds(
    const std::vector<std::string>& emailIds) {
  const std::set<std::string> wanted(emailIds.begin(), emailIds.end());
  std::map<std::string, std::string> found;
  std::optional<std::string> pageToken;
  // At most kDraftPages pages of kDraftPageSize drafts are searched, stopping early once every
  // wanted id is found. Duplicates in emailIds count once, so the early stop still works.
  for (int page = 0; page < kDraftPages && found.size() < wanted.size(); ++page) {
    UrlParameters query{{"maxResults", std::to_string(kDraftPageSize)}};
    if (pageToken) query.emplace_back("pageToken", *pageToken);
    const Json reply = api_.send({"GET", "/drafts", query, std::nullopt}).value_or(Json::object());
    const Json drafts = reply.is_object() ? reply.value("drafts", Json::array()) : Json::array();
    for (const Json& draft : drafts.is_array() ? drafts : Json::array()) {
      const std::string messageId =
          draft.is_object() ? textOf(draft.value("message", Json::object()), "id") : "";
      // Keyed by message id and mapped to the draft id that drafts/send needs.
      if (wanted.count(messageId)) found[messageId] = textOf(draft, "id");
    }
    const std::string next = textOf(reply, "nextPageToken");
    if (next.empty()) break;
    pageToken = next;
  }
  return found;
}

void GmailProvider::sendApprovedDraft(const std::string& draftId) {
  // Sends by draft id; the answer is not read.
  api_.send({"POST", "/drafts/send", {}, Json{{"id", draftId}}});
}

}  // namespace velmora
