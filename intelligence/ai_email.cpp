#include "intelligence/ai_email.hpp"

#include "mail/prepare_message_text.hpp"

namespace velmora {

void to_json(Json& json, const AiEmail& email) {
  json = Json::object();
  json["id"] = email.id;
  json["from"] = email.from;
  json["subject"] = email.subject;
  json["receivedAt"] = email.receivedAt;
  json["attachmentNames"] = email.attachmentNames;
  json["body"] = email.body;
}

AiEmail readForAi(MailProvider& mailbox, const EmailRecord& email, std::size_t maxBodyCharacters) {
  EmailContent content = mailbox.readEmailContent(email.id);
  const std::string& source = content.bodyText.empty() ? email.snippet : content.bodyText;
  return {.id = email.id,
          .from = displayForm(email.from),
          .subject = email.subject,
          .receivedAt = email.receivedAt,
          .attachmentNames = std::move(content.attachmentNames),
          .body = prepareMessageText(source, maxBodyCharacters)};
}

}  // namespace velmora
