#include "mail/imap/imap_body_reader.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "mail/message/message_parts.hpp"

namespace velmora {
namespace {

constexpr std::string_view kFieldNameCharacters =
    "!\"#$%&'()*+,-./"
    "0123456789;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// A header field's first line ("Name: ..."), a folded line's continuation or an mbox "From " line.
bool isFieldLine(std::string_view line) {
  if (line.starts_with(' ') || line.starts_with('\t') || line.starts_with("From ")) return true;
  const std::size_t colon = line.find(':');
  return colon != std::string_view::npos &&
         line.substr(0, colon).find_first_not_of(kFieldNameCharacters) == std::string_view::npos;
}

std::string partItem(const std::string& section, std::size_t bytes) {
  return fmt::format("BODY.PEEK[{}]<0.{}>", section, bytes);
}

}  // namespace

std::string bodyAfterHeaderFields(const std::string& headerBlock) {
  for (std::size_t start = 0; start < headerBlock.size();) {
    const std::size_t feed = headerBlock.find('\n', start);
    const std::size_t end = feed == std::string::npos ? headerBlock.size() : feed;
    std::string_view line = std::string_view(headerBlock).substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) return {};
    if (!isFieldLine(line)) return headerBlock.substr(start);
    start = end + 1;
  }
  return {};
}

ImapBodyReader::ImapBodyReader(const std::string& bodyStructure) {
  for (ImapBodyPart& structure : parseBodyStructure(bodyStructure)) {
    ImapPartRole role = imapPartRole(structure.mimeHeader);
    parts_.push_back({std::move(structure), role.kind, std::move(role.fileName)});
  }
  for (const Part& part : parts_) {
    if (part.kind != ImapTextKind::none && part.fileName.empty()) text_.push_back(&part);
  }
  // A message whose only text is a file (notes.txt sent alone) is read from that file.
  if (text_.empty()) {
    for (const Part& part : parts_) {
      if (part.kind == ImapTextKind::plain) text_.push_back(&part);
    }
  }
  if (text_.size() > kMaxTextParts) text_.resize(kMaxTextParts);
}

bool ImapBodyReader::readsHeaderForBody() const {
  // The server puts the whole of a message without a proper header block in its header.
  return parts_.size() == 1 && text_.size() == 1 && parts_.front().structure.size == 0;
}

std::string ImapBodyReader::textItems() const {
  // A structure the reader could not make sense of: the header and the start of the body, read
  // as one message.
  if (parts_.empty()) return "BODY.PEEK[HEADER] " + partItem("TEXT", kTextPartBytes);
  std::vector<std::string> items;
  for (const Part* part : text_) items.push_back(partItem(part->structure.section, kTextPartBytes));
  if (readsHeaderForBody()) items.push_back(partItem("HEADER", kTextPartBytes));
  return text::join(items, " ");
}

EmailContent ImapBodyReader::content(const std::string& emailId, const ImapFetched& fetched) const {
  if (parts_.empty()) {
    return imapContent(emailId, fetched.section("BODY[HEADER]") + fetched.section("BODY[TEXT]"));
  }
  MessagePartTexts texts;
  for (const Part* part : text_) {
    std::string body = fetched.section("BODY[" + part->structure.section + "]");
    if (body.empty() && readsHeaderForBody()) {
      body = bodyAfterHeaderFields(fetched.section("BODY[HEADER]"));
    }
    std::string text = imapPartText(part->structure.mimeHeader, body);
    (part->kind == ImapTextKind::html ? texts.html : texts.plain).push_back(std::move(text));
  }
  for (const Part& part : parts_) {
    if (!part.fileName.empty()) texts.attachments.push_back(part.fileName);
  }
  return contentFromParts(emailId, std::move(texts));
}

}  // namespace velmora
