#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "mail/model/email_record.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora {

// One e-mail as the model sees it; JSON members keep this order.
struct AiEmail {
  std::string id;
  std::string from;  // display form
  std::string subject;
  std::string receivedAt;
  std::vector<std::string> attachmentNames;
  std::string body;  // prepared and capped; the snippet when the body is empty
};

void to_json(Json& json, const AiEmail& email);

// The sender's name when the header gave one, otherwise the address.
std::string nameOrAddress(const EmailAddress& address);

// Whether a model's id names one of these e-mails.
bool hasEmailId(const std::vector<EmailRecord>& emails, std::string_view id);

// Reads the e-mail's body through the mailbox and prepares it for the model. A failed read
// throws the mailbox's error.
AiEmail readForAi(MailProvider& mailbox, const EmailRecord& email, std::size_t maxBodyCharacters);

}  // namespace velmora
