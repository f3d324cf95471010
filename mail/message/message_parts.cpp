/*
 * Assembles an email's content from its part texts and keeps the attachment names unchanged.
 */
#include "mail/message/message_parts.hpp"

#include "base/text.hpp"
#include "mail/message/html_to_text.hpp"
#include "mail/message/text_lines.hpp"

namespace velmora {

EmailContent contentFromParts(const std::string& emailId, MessagePartTexts parts) {
  EmailContent content{emailId, "", {}};
  if (!parts.plain.empty()) {
    content.bodyText = text::join(parts.plain, "\n");
  } else {
    std::vector<std::string> converted;
    for (const std::string& html : parts.html) converted.push_back(htmlToText(html));
    content.bodyText = text::join(converted, "\n");
  }
  // HTML parts arrive with line feeds already, but plain parts may still hold CR LF or lone CR.
  content.bodyText = normalizeLineEnds(content.bodyText);
  content.attachmentNames = std::move(parts.attachments);
  return content;
}

}  // namespace velmora
