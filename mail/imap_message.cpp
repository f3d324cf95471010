/*
 * Turns raw message text into the records the mail layer uses, with GMime doing the parsing.
 * imapSummary joins a header block to the start of a body to get sender, recipients, subject and a
 * snippet. imapContent walks every MIME part to collect plain and HTML texts and attachment names,
 * and imapOriginalHeaders keeps what a reply needs. imapSubmission gathers recipients and writes
 * the message out again without its Bcc header. The helpers findSnippetParts and collectPart are
 * callbacks for g_mime_message_foreach, which passes each part together with a pointer to the
 * state they fill.
 */
#include "mail/imap_message.hpp"

#include <gmime/gmime.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "mail/gmime_objects.hpp"
#include "mail/html_to_text.hpp"
#include "mail/imap_snippet.hpp"
#include "mail/message_parts.hpp"

namespace velmora {
namespace {

std::string utf8Text(const char* value) {
  // A missing value from GMime arrives as null and becomes an empty string; any other text goes
  // through utf8::sanitize.
  return value == nullptr ? std::string() : utf8::sanitize(value);
}

std::vector<EmailAddress> addresses(InternetAddressList* list) {
  std::vector<EmailAddress> result;
  const int count = list == nullptr ? 0 : internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    // A group's members are opened recursively, so "Team: a@x, b@y;" yields both mailboxes and no
    // entry for the group itself.
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      for (EmailAddress& member :
           addresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)))) {
        result.push_back(std::move(member));
      }
      continue;
    }
    EmailAddress entry;
    const std::string name = utf8Text(internet_address_get_name(address));
    if (!name.empty()) entry.name = name;
    entry.address = utf8Text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    // Mailboxes with no address are dropped; a display name is set only when it is not empty.
    if (!entry.address.empty()) result.push_back(std::move(entry));
  }
  return result;
}

enum class TextKind { none, plain, html };

// Whether a part is text a reader sees: plain or HTML, and not an attachment (a file name).
TextKind textKind(GMimeObject* part) {
  if (!GMIME_IS_TEXT_PART(part)) return TextKind::none;
  const char* filename = g_mime_part_get_filename(GMIME_PART(part));
  // A text part carrying a file name counts as an attachment, not as text for the reader.
  if (filename != nullptr && *filename != '\0') return TextKind::none;
  GMimeContentType* type = g_mime_object_get_content_type(part);
  if (g_mime_content_type_is_type(type, "text", "html")) return TextKind::html;
  if (g_mime_content_type_is_type(type, "text", "plain")) return TextKind::plain;
  return TextKind::none;
}

// A text part's content, transfer encoding and charset decoded; not yet checked as UTF-8.
std::string decodedText(GMimeObject* part) {
  gchar* decoded = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
  std::string text = decoded == nullptr ? std::string() : std::string(decoded);
  // g_mime_text_part_get_text returns memory that the caller frees with g_free.
  g_free(decoded);
  return text;
}

void collectPart(GMimeObject*, GMimeObject* part, gpointer data) {
  auto& texts = *static_cast<MessagePartTexts*>(data);
  // Multiparts and message wrappers are passed over; only leaf parts carry text or files.
  if (!GMIME_IS_PART(part)) return;
  const std::string filename = utf8Text(g_mime_part_get_filename(GMIME_PART(part)));
  // Any leaf part with a file name, text or not, is listed as an attachment and its content is not
  // read.
  if (!filename.empty()) {
    texts.attachments.push_back(filename);
    return;
  }
  const TextKind kind = textKind(part);
  if (kind == TextKind::none) return;
  (kind == TextKind::html ? texts.html : texts.plain).push_back(utf8::sanitize(decodedText(part)));
}

// The parts a snippet may come from, and the last part, which a cut body ends in.
struct SnippetParts {
  GMimeObject* plain = nullptr;
  GMimeObject* html = nullptr;
  GMimeObject* last = nullptr;
};

void findSnippetParts(GMimeObject*, GMimeObject* part, gpointer data) {
  auto& parts = *static_cast<SnippetParts*>(data);
  if (!GMIME_IS_PART(part)) return;
  // Each leaf part overwrites last, so after the walk it holds the final part in MIME order.
  parts.last = part;
  const TextKind kind = textKind(part);
  // The first plain part and the first HTML part are kept; later ones are ignored.
  if (kind == TextKind::plain && parts.plain == nullptr) parts.plain = part;
  if (kind == TextKind::html && parts.html == nullptr) parts.html = part;
}

std::string snippet(GMimeMessage* message, bool cut) {
  SnippetParts parts;
  g_mime_message_foreach(message, findSnippetParts, &parts);
  // Plain text is preferred; HTML is used only when the message has no plain part.
  GMimeObject* source = parts.plain != nullptr ? parts.plain : parts.html;
  if (source == nullptr) return {};
  std::string text = decodedText(source);
  // Only the last part can have been cut short by a truncated body, so the HTML goes through
  // imap_snippet::withoutOpenMarkup before htmlToText only when it is that last part.
  const bool sourceCut = cut && source == parts.last;
  if (source == parts.html) {
    text = htmlToText(sourceCut ? imap_snippet::withoutOpenMarkup(text) : text);
  }
  return imap_snippet::fromText(text);
}

}  // namespace

EmailRecord imapSummary(const std::string& headerBlock, const BodyStart& body) {
  EmailRecord record;
  std::string whole = headerBlock;
  // A header block needs an empty line before the body; one CRLF is added unless the block already
  // ends in an empty line, with CRLF or bare LF.
  if (!whole.ends_with("\n\r\n") && !whole.ends_with("\n\n")) whole += "\r\n";
  whole += body.bytes;
  Owned<GMimeMessage> message(parseMimeMessage(whole));
  // An unparsable message still gives a record, with only the placeholder subject set.
  if (message.object == nullptr) {
    record.subject = "(no subject)";
    return record;
  }
  const std::vector<EmailAddress> from = addresses(g_mime_message_get_from(message.object));
  // Only the first From address is kept.
  if (!from.empty()) record.from = from.front();
  record.to = addresses(g_mime_message_get_to(message.object));
  record.subject = std::string(text::trim(utf8Text(g_mime_message_get_subject(message.object))));
  if (record.subject.empty()) record.subject = "(no subject)";
  record.snippet = snippet(message.object, body.cut);
  return record;
}

EmailContent imapContent(const std::string& emailId, const std::string& rfc822) {
  Owned<GMimeMessage> message(parseMimeMessage(rfc822));
  // An unparsable message gives the id with an empty body and no attachments.
  if (message.object == nullptr) return {emailId, "", {}};
  MessagePartTexts texts;
  g_mime_message_foreach(message.object, collectPart, &texts);
  return contentFromParts(emailId, std::move(texts));
}

OriginalHeaders imapOriginalHeaders(const std::string& headerBlock) {
  OriginalHeaders original;
  // The added CRLF ends the header block, so the parser sees a message with an empty body.
  Owned<GMimeMessage> message(parseMimeMessage(headerBlock + "\r\n"));
  if (message.object == nullptr) return original;
  const auto header = [&](const char* name) {
    return std::string(
        text::trim(utf8Text(g_mime_object_get_header(GMIME_OBJECT(message.object), name))));
  };
  const auto encoded = [](InternetAddressList* list) {
    if (list == nullptr || internet_address_list_length(list) == 0) return std::string();
    // The TRUE argument asks GMime to encode the list for use in a header, so non-ASCII names stay
    // as encoded words.
    gchar* text = internet_address_list_to_string(list, nullptr, TRUE);
    std::string result = utf8Text(text);
    g_free(text);
    return result;
  };
  original.from = encoded(g_mime_message_get_from(message.object));
  original.replyTo = encoded(g_mime_message_get_reply_to(message.object));
  original.subject = std::string(text::trim(utf8Text(g_mime_message_get_subject(message.object))));
  original.messageId = header("Message-ID");
  original.references = header("References");
  return original;
}

Submission imapSubmission(const std::string& rfc822) {
  Owned<GMimeMessage> message(parseMimeMessage(rfc822));
  Submission submission;
  if (message.object == nullptr) return submission;
  // Recipients are gathered in To, Cc, Bcc order, groups opened; an address named twice is kept
  // twice.
  for (const GMimeAddressType type :
       {GMIME_ADDRESS_TYPE_TO, GMIME_ADDRESS_TYPE_CC, GMIME_ADDRESS_TYPE_BCC}) {
    for (EmailAddress& each : addresses(g_mime_message_get_addresses(message.object, type))) {
      submission.recipients.push_back(std::move(each.address));
    }
  }
  // The parser that found the blind copies takes their header out, however it was written.
  while (g_mime_object_remove_header(GMIME_OBJECT(message.object), "Bcc")) {
  }
  GMimeFormatOptions* options = g_mime_format_options_new();
  // The message is written with CRLF line ends, as SMTP submission expects.
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  gchar* text = g_mime_object_to_string(GMIME_OBJECT(message.object), options);
  g_mime_format_options_free(options);
  // If writing the message fails it is left empty, while the recipients are still returned.
  submission.message = text == nullptr ? "" : text;
  g_free(text);
  return submission;
}

}  // namespace velmora
