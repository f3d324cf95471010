/*
 * Builds the model's view of one e-mail. It reads the e-mail's content through the mailbox, takes
 * the body or falls back to the snippet, and prepares that text within a character cap. The result
 * serialises to JSON in a fixed member order.
 */
#include "intelligence/ai_email.hpp"

#include <algorithm>

#include "mail/message/prepare_message_text.hpp"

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

std::string nameOrAddress(const EmailAddress& address) {
  // An empty name counts as absent, so the address is shown instead.
  return address.name && !address.name->empty() ? *address.name : address.address;
}

bool hasEmailId(const std::vector<EmailRecord>& emails, std::string_view id) {
  return std::any_of(emails.begin(), emails.end(),
                     [&](const EmailRecord& email) { return email.id == id; });
}

AiEmail readForAi(MailProvider& mailbox, const EmailRecord& email, std::size_t maxBodyCharacters) {
  EmailContent content = mailbox.readEmailContent(email.id);
  // An empty body falls back to the record's snippet.
  const std::string& source = content.bodyText.empty() ? email.snippet : content.bodyText;
  return {.id = email.id,
          .from = displayForm(email.from),
          .subject = email.subject,
          .receivedAt = email.receivedAt,
          .attachmentNames = std::move(content.attachmentNames),
          .body = prepareMessageText(source, maxBodyCharacters)};
}

}  // namespace velmora
