#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_settings.hpp"
#include "base/time.hpp"
#include "core/execution/activity_log.hpp"
#include "mail/model/mail_provider.hpp"

namespace velmora::app {

// A report to the support mailbox, as it is sent, linked or copied.
struct ProblemReport {
  std::string subject;
  std::string body;
};

struct MailLink {
  std::string address;  // mailto:...
  bool logLeftOut = false;
};

// Removes keys and tokens, e-mail addresses, phone numbers and long numbers from a
// troubleshooting log; ISO timestamps stay as they are.
std::string redactLog(std::string_view log);

// `redactedLog` is given when the person chose to include it; it is redacted once more.
ProblemReport composeReport(std::string_view message, const std::optional<std::string>& redactedLog,
                            std::string_view version, std::string_view platform,
                            std::string_view aiChoice);

// A mailto: link to `supportAddress`; a body too long for a link keeps only the message.
MailLink mailLink(const ProblemReport& report, std::string_view supportAddress);

// What "Copy report" puts on the clipboard.
std::string reportText(const ProblemReport& report, std::string_view supportAddress);

// Sends the report from the connected mailbox: a draft to `supportAddress`, sent at once (the
// press of the button is the confirmation), and an entry for `account` in the activity log.
// Throws velmora::Error with the mailbox's sentence when the draft or the send fails.
void sendProblemReport(MailProvider& mailbox, ActivityLog& activity, const std::string& account,
                       const ProblemReport& report, std::string_view supportAddress,
                       const time::Clock& clock);

// "Velmora AI service", "OpenAI (<model>)" or "own Ollama (<model>)".
std::string aiChoiceText(const ai::AiSettings& settings);

// The name of the system the program was built for, as a report names it.
std::string_view platformName();

}  // namespace velmora::app
