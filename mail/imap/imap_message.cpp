#include "mail/imap/imap_message.hpp"

#include <gmime/gmime.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "mail/imap/imap_snippet.hpp"
#include "mail/message/gmime_objects.hpp"
#include "mail/message/header_text.hpp"
#include "mail/message/html_to_text.hpp"
#include "mail/message/message_parts.hpp"

namespace velmora {
namespace {

// The byte Dovecot stores for a NUL (0x80), as the decoders leave it: U+0080, a control no text
// holds. It stood between two words, so it reads as a space.
std::string withoutStoredNul(std::string text) {
  for (std::size_t at = text.find("\xC2\x80"); at != std::string::npos;
       at = text.find("\xC2\x80", at)) {
    text.replace(at, 2, " ");
  }
  return text;
}

// The same before decoding: a 0x80 byte that is not inside a UTF-8 sequence. The charset
// converters would drop it and glue the words on either side.
std::string withoutStoredNulBytes(std::string bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
    std::size_t next = at + 1;
    while (length > 1 && next < bytes.size() && next < at + length &&
           (static_cast<unsigned char>(bytes[next]) & 0xC0) == 0x80) {
      ++next;
    }
    if (length > 1 && next == at + length) {
      at = next;
      continue;
    }
    if (byte == 0x80) bytes[at] = ' ';
    ++at;
  }
  return bytes;
}

std::string utf8Text(const char* value) {
  return value == nullptr ? std::string() : withoutStoredNul(utf8::sanitize(value));
}

std::vector<EmailAddress> addresses(InternetAddressList* list) {
  std::vector<EmailAddress> result;
  const int count = list == nullptr ? 0 : internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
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
    // A bounce's null sender ("MAILER DAEMON <>") has a name and no address; the name stays.
    if (!entry.address.empty() || !name.empty()) result.push_back(std::move(entry));
  }
  return result;
}

// Whether a part is text a reader sees: text/html, or text/plain, which a Content-Type of "text"
// without a subtype means too (RFC 2045). Whether it is also a file is the caller's question.
ImapTextKind textKind(GMimeObject* part) {
  if (!GMIME_IS_TEXT_PART(part)) return ImapTextKind::none;
  GMimeContentType* type = g_mime_object_get_content_type(part);
  if (g_mime_content_type_is_type(type, "text", "html")) return ImapTextKind::html;
  const char* subtype = g_mime_content_type_get_media_subtype(type);
  if (g_mime_content_type_is_type(type, "text", "plain") || subtype == nullptr ||
      *subtype == '\0') {
    return ImapTextKind::plain;
  }
  return ImapTextKind::none;
}

// An attachment is a part with a file name (Content-Disposition's filename, else Content-Type's
// name): the one rule of the preview's list and the search for attachments.
std::string fileName(GMimeObject* part) {
  return GMIME_IS_PART(part) ? utf8Text(g_mime_part_get_filename(GMIME_PART(part))) : "";
}

// A text part's content, transfer encoding and charset decoded, as valid UTF-8.
std::string decodedText(GMimeObject* part) {
  gchar* decoded = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
  std::string text = decoded == nullptr ? std::string() : std::string(decoded);
  g_free(decoded);
  return withoutStoredNul(utf8::sanitize(text));
}

// The texts of a whole (or cut) message: its unnamed text parts, else its named plain ones.
struct PartCollector {
  std::vector<GMimeObject*> body;
  std::vector<GMimeObject*> namedPlain;
  std::vector<std::string> attachments;
};

void collectPart(GMimeObject*, GMimeObject* part, gpointer data) {
  auto& collector = *static_cast<PartCollector*>(data);
  if (!GMIME_IS_PART(part)) return;
  const std::string filename = fileName(part);
  const ImapTextKind kind = textKind(part);
  if (!filename.empty()) collector.attachments.push_back(filename);
  if (kind == ImapTextKind::none) return;
  if (filename.empty()) collector.body.push_back(part);
  if (!filename.empty() && kind == ImapTextKind::plain) collector.namedPlain.push_back(part);
}

MessagePartTexts textsOf(const std::vector<GMimeObject*>& parts,
                         std::vector<std::string> attachments) {
  MessagePartTexts texts;
  for (GMimeObject* part : parts) {
    (textKind(part) == ImapTextKind::html ? texts.html : texts.plain).push_back(decodedText(part));
  }
  texts.attachments = std::move(attachments);
  return texts;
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
  parts.last = part;
  const ImapTextKind kind = fileName(part).empty() ? textKind(part) : ImapTextKind::none;
  if (kind == ImapTextKind::plain && parts.plain == nullptr) parts.plain = part;
  if (kind == ImapTextKind::html && parts.html == nullptr) parts.html = part;
}

std::string snippet(GMimeMessage* message, bool cut) {
  SnippetParts parts;
  g_mime_message_foreach(message, findSnippetParts, &parts);
  GMimeObject* source = parts.plain != nullptr ? parts.plain : parts.html;
  if (source == nullptr) return {};
  std::string text = decodedText(source);
  const bool sourceCut = cut && source == parts.last;
  if (source == parts.html) {
    text = htmlToText(sourceCut ? imap_snippet::withoutOpenMarkup(text) : text);
  }
  return imap_snippet::fromText(text);
}

// A bounce's null sender ("MAILER DAEMON <>"), which the address parser rejects: its name.
EmailAddress nullSender(GMimeMessage* message) {
  EmailAddress sender;
  std::string value(text::trim(utf8Text(g_mime_object_get_header(GMIME_OBJECT(message), "From"))));
  if (!value.ends_with("<>")) return sender;
  value = std::string(text::trim(value.substr(0, value.size() - 2)));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  gchar* decoded = g_mime_utils_header_decode_phrase(nullptr, value.c_str());
  const std::string name(text::trim(utf8Text(decoded)));
  g_free(decoded);
  if (!name.empty()) sender.name = name;
  return sender;
}

// Display names as a reply's header may carry them: a control byte in one becomes a space, as
// in every header line we write (encoded, it would still reach the header).
void withoutControlBytes(InternetAddressList* list) {
  for (int i = 0; i < internet_address_list_length(list); ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (const char* name = internet_address_get_name(address)) {
      internet_address_set_name(address, headerLineText(name).c_str());
    }
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      withoutControlBytes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
    }
  }
}

}  // namespace

EmailRecord imapSummary(const std::string& headerBlock, const BodyStart& body) {
  EmailRecord record;
  std::string whole = headerBlock;
  if (!whole.ends_with("\n\r\n") && !whole.ends_with("\n\n")) whole += "\r\n";
  whole += body.bytes;
  Owned<GMimeMessage> message(parseMimeMessage(whole));
  if (message.object == nullptr) {
    record.subject = "(no subject)";
    return record;
  }
  const std::vector<EmailAddress> from = addresses(g_mime_message_get_from(message.object));
  if (!from.empty()) record.from = from.front();
  if (from.empty()) record.from = nullSender(message.object);
  record.to = addresses(g_mime_message_get_to(message.object));
  record.subject = std::string(text::trim(utf8Text(g_mime_message_get_subject(message.object))));
  if (record.subject.empty()) record.subject = "(no subject)";
  record.snippet = snippet(message.object, body.cut);
  return record;
}

EmailContent imapContent(const std::string& emailId, const std::string& rfc822) {
  Owned<GMimeMessage> message(parseMimeMessage(rfc822));
  if (message.object == nullptr) return {emailId, "", {}};
  PartCollector collector;
  g_mime_message_foreach(message.object, collectPart, &collector);
  return contentFromParts(emailId,
                          textsOf(collector.body.empty() ? collector.namedPlain : collector.body,
                                  std::move(collector.attachments)));
}

ImapPartRole imapPartRole(const std::string& mimeHeader) {
  Owned<GMimeMessage> message(parseMimeMessage(mimeHeader + "\r\n"));
  if (message.object == nullptr) return {};
  GMimeObject* part = g_mime_message_get_mime_part(message.object);
  if (part == nullptr) return {};
  return {textKind(part), fileName(part)};
}

std::string imapPartText(const std::string& mimeHeader, const std::string& body) {
  Owned<GMimeMessage> message(parseMimeMessage(mimeHeader + "\r\n" + withoutStoredNulBytes(body)));
  GMimeObject* part =
      message.object == nullptr ? nullptr : g_mime_message_get_mime_part(message.object);
  return part != nullptr && GMIME_IS_TEXT_PART(part) ? decodedText(part) : "";
}

OriginalHeaders imapOriginalHeaders(const std::string& headerBlock) {
  OriginalHeaders original;
  Owned<GMimeMessage> message(parseMimeMessage(headerBlock + "\r\n"));
  if (message.object == nullptr) return original;
  const auto header = [&](const char* name) {
    return std::string(
        text::trim(utf8Text(g_mime_object_get_header(GMIME_OBJECT(message.object), name))));
  };
  const auto encoded = [](InternetAddressList* list) {
    if (list == nullptr || internet_address_list_length(list) == 0) return std::string();
    withoutControlBytes(list);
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
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  gchar* text = g_mime_object_to_string(GMIME_OBJECT(message.object), options);
  g_mime_format_options_free(options);
  submission.message = text == nullptr ? "" : text;
  g_free(text);
  return submission;
}

}  // namespace velmora
