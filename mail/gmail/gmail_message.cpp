/*
 * Turns Gmail message JSON into the program's records. gmailSummary reads the id, thread, headers,
 * snippet, internal date and label ids into an EmailRecord. gmailContent walks the payload's part
 * tree to gather plain texts, HTML texts and attachment names, then passes them to
 * contentFromParts for the EmailContent. Lookups here fall back to empty values when a member is
 * missing or has another type, so a sparse answer gives a sparse record.
 */
#include "mail/gmail/gmail_message.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "base/time.hpp"
#include "base/utf8.hpp"
#include "mail/gmail/gmail_addresses.hpp"
#include "mail/message/base64.hpp"
#include "mail/message/html_entities.hpp"
#include "mail/message/message_parts.hpp"
#include "mail/oauth/json_text.hpp"

namespace velmora {
namespace {

// A member of an answer; the fallback when the answer is not an object or lacks it.
Json memberOf(const Json& answer, const char* name, Json fallback) {
  // Json::value throws on a non-object, hence the type check first.
  return answer.is_object() ? answer.value(name, std::move(fallback)) : std::move(fallback);
}

// Lower-cased header names; a later header of the same name wins.
std::map<std::string, std::string> headerMap(const Json& message) {
  std::map<std::string, std::string> headers;
  const Json payload = memberOf(message, "payload", Json::object());
  const Json list = payload.is_object() ? payload.value("headers", Json::array()) : Json::array();
  if (!list.is_array()) return headers;
  for (const Json& header : list) {
    // Mail header names ignore case, so "SUBJECT" and "Subject" land on one key.
    headers[text::toLower(textOf(header, "name"))] = textOf(header, "value");
  }
  return headers;
}

// Accepts the date as an integer or a numeric string of milliseconds; a value that is missing, of
// another type or unparsable gives 0, the epoch.
std::int64_t internalDate(const Json& message) {
  const auto found = message.find("internalDate");
  if (found == message.end()) return 0;
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (!found->is_string()) return 0;
  try {
    // stoll reads a leading number and ignores what follows, so "123abc" gives 123.
    return std::stoll(found->get<std::string>());
  } catch (const std::exception&) {
    return 0;
  }
}

// Depth first, each part before its sub-parts; an explicit stack keeps a deep tree from
// exhausting the call stack.
MessagePartTexts collectParts(const Json& payload) {
  MessagePartTexts texts;
  // Pointers into payload stay valid because the tree is not changed during the walk.
  std::vector<const Json*> stack{&payload};
  while (!stack.empty()) {
    const Json& part = *stack.back();
    stack.pop_back();
    if (!part.is_object()) continue;
    const std::string filename = textOf(part, "filename");
    const std::string mimeType = text::toLower(textOf(part, "mimeType"));
    const std::string data = textOf(part.value("body", Json::object()), "data");
    // A part with a file name counts as an attachment even when it is text/plain, and its body is
    // not read.
    if (!filename.empty()) {
      texts.attachments.push_back(filename);
    } else if (!data.empty() && (mimeType == "text/plain" || mimeType == "text/html")) {
      // A body that fails to decode adds an empty string instead of being skipped.
      const std::string decoded = utf8::sanitize(base64::decodeUrl(data).value_or(""));
      (mimeType == "text/plain" ? texts.plain : texts.html).push_back(decoded);
    }
    const auto parts = part.find("parts");
    if (parts != part.end() && parts->is_array()) {
      // Children are pushed in reverse so the first child is popped first. For parts [A, B], A and
      // all its sub-parts come before B.
      for (auto it = parts->rbegin(); it != parts->rend(); ++it) stack.push_back(&*it);
    }
  }
  return texts;
}

}  // namespace

EmailRecord gmailSummary(const Json& message) {
  const std::map<std::string, std::string> headers = headerMap(message);
  const auto header = [&](const char* name) {
    const auto found = headers.find(name);
    // An absent header gives an empty string, and for From that becomes an address with empty
    // text.
    return found == headers.end() ? std::string() : utf8::sanitize(found->second);
  };
  EmailRecord record;
  record.id = textOf(message, "id");
  record.threadId = textOf(message, "threadId");
  record.from = parseHeaderAddress(header("from"));
  record.to = parseHeaderAddressList(header("to"));
  record.subject = header("subject");
  // A subject that is absent or empty becomes "(no subject)".
  if (record.subject.empty()) record.subject = "(no subject)";
  // Gmail gives the snippet HTML-escaped ("O&#39;Brien"); the record holds plain text.
  record.snippet = utf8::sanitize(decodeHtmlEntities(textOf(message, "snippet")));
  record.receivedAt =
      time::formatIso(time::Instant(std::chrono::milliseconds(internalDate(message))));
  const Json labels = memberOf(message, "labelIds", Json::array());
  if (labels.is_array()) {
    for (const Json& label : labels) {
      if (label.is_string()) record.labels.push_back(label.get<std::string>());
    }
  }
  // isUnread follows the UNREAD label id, the same id that setReadState adds and removes.
  record.isUnread = hasLabel(record, "UNREAD");
  return record;
}

EmailContent gmailContent(const std::string& emailId, const Json& message) {
  // An answer that is not an object or has no payload gives empty text and no attachments.
  if (!message.is_object() || !message.contains("payload")) return {emailId, "", {}};
  MessagePartTexts texts = collectParts(message["payload"]);
  return contentFromParts(emailId, std::move(texts));
}

}  // namespace velmora
