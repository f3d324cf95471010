/*
 * Turns a MailQuery into Gmail's search text. Each set field becomes one term: from:, to:,
 * subject:, label:, has:attachment, is:read or is:unread, after: and before: as epoch seconds,
 * then the free text and topic as given. Values pass through gmailTerm, which strips double
 * quotes, trims and quotes again when needed; empty parts are dropped and the rest joined with
 * single spaces.
 */
#include "mail/gmail/gmail_search.hpp"

#include <algorithm>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/time.hpp"

namespace velmora {
namespace {

bool needsQuotes(std::string_view term) {
  // Compiled once, on the first call, and reused afterwards.
  static const Regex pattern(R"([\s(){}])");
  return pattern.test(term);
}

// "after:<seconds>" for an instant text, nothing when the text is not a date.
void addInstant(std::vector<std::string>& parts, const char* key,
                const std::optional<std::string>& instant) {
  if (!instant) return;
  const auto parsed = time::parseIso(*instant);
  if (!parsed) return;
  const auto milliseconds = parsed->time_since_epoch().count();
  // Rounds toward minus infinity rather than toward zero: -1500 ms gives (-1500 - 999) / 1000 =
  // -2, and -1000 ms gives -1.
  const auto seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
  parts.push_back(std::string(key) + std::to_string(seconds));
}

}  // namespace

std::string gmailTerm(std::string_view value) {
  std::string unquoted(value);
  // Inner quotes are removed so the value cannot close the quotes added below: a "b becomes a b,
  // then "a b".
  std::erase(unquoted, '"');
  const std::string term(text::trim(unquoted));
  return needsQuotes(term) ? "\"" + term + "\"" : term;
}

std::string toGmailSearch(const MailQuery& query) {
  static const Regex whitespaceRun(R"(\s+)");
  std::vector<std::string> parts;
  if (query.fromContains) parts.push_back("from:" + gmailTerm(*query.fromContains));
  // An empty list adds nothing; two addresses give from:(a OR b).
  if (query.fromAnyOf && !query.fromAnyOf->empty()) {
    std::vector<std::string> terms;
    for (const std::string& address : *query.fromAnyOf) terms.push_back(gmailTerm(address));
    parts.push_back("from:(" + text::join(terms, " OR ") + ")");
  }
  if (query.toContains) parts.push_back("to:" + gmailTerm(*query.toContains));
  if (query.subjectContains) parts.push_back("subject:" + gmailTerm(*query.subjectContains));
  if (query.label) {
    // Runs of white space become one hyphen: " My  Label " gives label:My-Label.
    parts.push_back("label:" + whitespaceRun.replaceAll(text::trim(*query.label), "-"));
  }
  // Only true adds a term; false and unset both leave attachments out of the search.
  if (query.hasAttachment.value_or(false)) parts.push_back("has:attachment");
  // A set value of false asks for read mail, not for any mail.
  if (query.isUnread) parts.push_back(*query.isUnread ? "is:unread" : "is:read");
  addInstant(parts, "after:", query.receivedAfter);
  addInstant(parts, "before:", query.receivedBefore);
  if (query.text) parts.emplace_back(text::trim(*query.text));
  if (query.topic) parts.emplace_back(text::trim(*query.topic));
  // Drops a text or topic that trimmed to nothing, so no doubled spaces appear in the join.
  std::erase(parts, std::string());
  return text::join(parts, " ");
}

}  // namespace velmora
