/*
 * Turns a MailQuery into IMAP SEARCH keys plus the exact tests applied to what the server returns.
 * The constructor builds the whole search at once: the key string and the charset flag, and the
 * times, sender list and attachment condition it keeps for later. A caller sends terms(), naming
 * UTF-8 when unicode() is set, and fetches fetchItems() for each hit. When needsCheck() is set, it
 * then drops any hit that fails matchesStructure, matchesTime or matchesSender.
 */
#include "mail/imap/imap_search.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "base/text.hpp"
#include "mail/imap/imap_body_structure.hpp"
#include "mail/imap/imap_connection.hpp"
#include "mail/imap/imap_fetch.hpp"
#include "mail/imap/imap_message.hpp"

namespace velmora {
namespace {

bool isAscii(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x80; });
}

}  // namespace

// Takes the UTC calendar day and leaves the day number unpadded: an instant on the 5th of January
// 2026 gives "5-Jan-2026".
std::string imapDate(time::Instant instant) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(instant)};
  return fmt::format("{}-{}-{}", static_cast<unsigned>(day.day()),
                     kMonths[static_cast<unsigned>(day.month()) - 1], static_cast<int>(day.year()));
}

ImapSearch::ImapSearch(const MailQuery& query) {
  std::vector<std::string> terms;
  // Blank values add no key. Any non-ASCII value sets unicode_, which stays set for the rest of
  // the query.
  const auto add = [&](const char* key, const std::string& value) {
    const std::string trimmed(text::trim(value));
    if (trimmed.empty()) return;
    unicode_ = unicode_ || !isAscii(trimmed);
    terms.push_back(fmt::format("{} {}", key, imapString(trimmed)));
  };
  if (query.fromContains) add("FROM", *query.fromContains);
  if (query.fromAnyOf && !query.fromAnyOf->empty()) {
    // The lower-cased list is kept because SEARCH FROM matches substrings; matchesSender then
    // requires an exact address.
    fromAnyOf_.emplace();
    std::string anyOf;
    for (const std::string& address : *query.fromAnyOf) {
      fromAnyOf_->push_back(text::toLower(text::trim(address)));
      const std::string term = "FROM " + imapString(std::string(text::trim(address)));
      unicode_ = unicode_ || !isAscii(address);
      // Each new address wraps the ones before it, since IMAP's OR takes two keys. For a, b, c
      // this gives "OR FROM c OR FROM b FROM a", which is then put in parentheses.
      anyOf = anyOf.empty() ? term : fmt::format("OR {} {}", term, anyOf);
    }
    terms.push_back(query.fromAnyOf->size() == 1 ? anyOf : "(" + anyOf + ")");
  }
  if (query.toContains) add("TO", *query.toContains);
  if (query.subjectContains) add("SUBJECT", *query.subjectContains);
  if (query.text) add("TEXT", *query.text);
  if (query.receivedAfter) after_ = time::parseIso(*query.receivedAfter);
  if (query.receivedBefore) before_ = time::parseIso(*query.receivedBefore);
  // A day either side: the server compares days in its own zone.
  if (after_) terms.push_back("SINCE " + imapDate(*after_ - std::chrono::days(1)));
  // BEFORE excludes its own date, hence two days. With before on 16 Dec at 10:00 UTC, the key is
  // "BEFORE 18-Dec-2026", which still admits the 16th and 17th in any server zone. matchesTime
  // trims the excess.
  if (before_) terms.push_back("BEFORE " + imapDate(*before_ + std::chrono::days(2)));
  hasAttachment_ = query.hasAttachment;
  if (query.isUnread) terms.push_back(*query.isUnread ? "UNSEEN" : "SEEN");
  if (query.needsReply.value_or(false)) terms.push_back("UNANSWERED");
  terms_ = terms.empty() ? "ALL" : text::join(terms, " ");
}

bool ImapSearch::needsCheck() const {
  return after_ || before_ || fromAnyOf_ || hasAttachment_;
}

std::string ImapSearch::fetchItems() const {
  return hasAttachment_ ? "(UID FLAGS INTERNALDATE BODYSTRUCTURE)" : "(UID FLAGS INTERNALDATE)";
}

// When hasAttachment_ is false, a message with a named part fails. A reply that parseFetch cannot
// read fails either way.
bool ImapSearch::matchesStructure(const std::string& fetchReply) const {
  if (!hasAttachment_) return true;
  const std::optional<ImapFetched> fetched = parseFetch(fetchReply);
  if (!fetched) return false;
  // The preview's rule: a part with a file name, whether Content-Disposition or Content-Type
  // names it.
  const std::vector<ImapBodyPart> parts = parseBodyStructure(fetched->bodyStructure);
  const bool attached = std::any_of(parts.begin(), parts.end(), [](const ImapBodyPart& part) {
    return !imapPartRole(part.mimeHeader).fileName.empty();
  });
  return attached == *hasAttachment_;
}

// Both bounds are inclusive.
bool ImapSearch::matchesTime(time::Instant receivedAt) const {
  return (!after_ || receivedAt >= *after_) && (!before_ || receivedAt <= *before_);
}

bool ImapSearch::matchesSender(const EmailRecord& record) const {
  return !fromAnyOf_ || std::find(fromAnyOf_->begin(), fromAnyOf_->end(),
                                  text::toLower(record.from.address)) != fromAnyOf_->end();
}

}  // namespace velmora
