/*
 * Builds a support report from the person's message, the app details and an optional log, and
 * delivers it as a mailto link, as clipboard text or as a sent draft. redactLog sets ISO
 * timestamps aside behind a mark, runs the redaction rules in a fixed order, and then puts the
 * timestamps back in the order they were taken.
 */
#include "app/problem_report.hpp"

#include <array>
#include <vector>

#include "ai/service_addresses.hpp"
#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "net/url_encoding.hpp"

namespace velmora::app {
namespace {

// The subject takes at most this many code points of the message's first line.
constexpr std::size_t kSubjectLength = 60;
// A body longer than this many code points loses, in the link, everything from its first "\n---\n"
// on.
constexpr std::size_t kLinkBodyLimit = 1800;
// Stands in for a timestamp while the other rules run: no rule matches it or spans it.
constexpr std::string_view kTimestampMark = "\xEE\x80\x80";  // U+E000

// Backslash-escapes regex metacharacters, so the access-code prefix is matched literally.
std::string escapedForPattern(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}-/").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

const Regex& keysAndTokens() {
  static const Regex pattern(
      "\\b(?:sk-[A-Za-z0-9_-]{8,}"  // OpenAI secret key
      "|" +
          escapedForPattern(ai::kAccessCodePrefix) +
          "[A-Za-z0-9_-]{8,}(?:@[\\w.-]+)?"  // managed-service access code
          "|ya29\\.[\\w.-]+"                 // Google access token
          "|1//[\\w.-]{20,}"                 // Google refresh token
          "|GOCSPX-[\\w-]+)",                // Google client secret
      Regex::kCaseSensitive);
  return pattern;
}

std::string redactWith(std::string text) {
  static const Regex email("[\\p{L}\\p{N}._%+-]+@[\\p{L}\\p{N}.-]+\\.\\p{L}{2,}");
  static const Regex phone(
      "(?:\\+?\\d{1,3}[\\s.-]?)?\\(?\\d{3}\\)?[\\s.-]?\\d{3}[\\s.-]?\\d{4}\\b");
  static const Regex longNumber("\\b\\d(?:[\\s-]?\\d){6,}\\b");
  // Each rule runs on the previous rule's output, keys first, so the later rules never see a key's
  // text.
  text = keysAndTokens().replaceAll(text, "[key removed]");
  text = email.replaceAll(text, "[email removed]");
  text = phone.replaceAll(text, "[phone removed]");
  // Seven or more digits, each optionally parted by one space or hyphen, as in "1234 567".
  return longNumber.replaceAll(text, "[number removed]");
}

// encodeURIComponent's set: letters, digits and - _ . ! ~ * ' ( ) stay.
std::string percentEncodeComponent(std::string_view text) {
  return percentEncode(text, "-_.!~*'()");
}

std::string_view firstLine(std::string_view text) {
  // With no newline, find gives npos and the whole text is the first line.
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::string redactLog(std::string_view log) {
  // Only the 'T'-separated form ending in 'Z', with optional fractional seconds, is set aside.
  static const Regex timestamp("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(?:\\.\\d+)?Z");
  const std::string text = utf8::sanitize(log);
  std::vector<std::string> timestamps;
  // Each timestamp becomes the mark, so the phone and long-number rules cannot take its digits.
  const std::string marked =
      timestamp.replaceAll(text, [&](std::string_view subject, const RegexMatch& match) {
        timestamps.emplace_back(match.group(subject));
        return std::string(kTimestampMark);
      });
  const std::string redacted = redactWith(marked);
  std::string out;
  std::size_t next = 0;
  std::size_t from = 0;
  // Marks are filled left to right from the saved list; a mark past the list's end becomes empty
  // text.
  for (std::size_t at = redacted.find(kTimestampMark); at != std::string::npos;
       at = redacted.find(kTimestampMark, from)) {
    out.append(redacted, from, at - from);
    out += next < timestamps.size() ? timestamps[next++] : std::string();
    from = at + kTimestampMark.size();
  }
  out.append(redacted, from);
  return out;
}

ProblemReport composeReport(std::string_view message, const std::optional<std::string>& redactedLog,
                            std::string_view version, std::string_view platform,
                            std::string_view aiChoice) {
  const std::string trimmed(text::trim(message));
  // Empty only when the whole message is blank, which selects the stock subject.
  const std::string_view subjectLine =
      utf8::firstCodePoints(text::trim(firstLine(trimmed)), kSubjectLength);
  ProblemReport report;
  report.subject = "Velmora support: " + (subjectLine.empty() ? std::string("a problem to report")
                                                              : std::string(subjectLine));
  // The "\n---\n" separator is where mailLink cuts a body that is too long, dropping the app line
  // and the log together.
  report.body = (trimmed.empty() ? std::string("(no description)") : trimmed) +
                "\n\n---\nApp: Velmora " + std::string(version) + " on " + std::string(platform) +
                "; AI: " + std::string(aiChoice);
  if (redactedLog) {
    report.body += "\n\nTroubleshooting log (no email text; personal details removed):\n" +
                   redactLog(*redactedLog);
  }
  return report;
}

MailLink mailLink(const ProblemReport& report, std::string_view supportAddress) {
  MailLink link;
  std::string body = report.body;
  // Counted in code points: at 1801 the body is cut at the first separator, a note asks for the
  // copied log, and logLeftOut tells the caller to copy it.
  if (utf8::countCodePoints(body) > kLinkBodyLimit) {
    body = body.substr(0, body.find("\n---\n")) +
           "\n\n(The troubleshooting log was too long for this link; it has been copied: paste it "
           "here.)";
    link.logLeftOut = true;
  }
  // Subject and body are encoded like encodeURIComponent, so '&', '=' and newlines cannot break
  // the query.
  link.address = "mailto:" + std::string(supportAddress) +
                 "?subject=" + percentEncodeComponent(report.subject) +
                 "&body=" + percentEncodeComponent(body);
  return link;
}

std::string reportText(const ProblemReport& report, std::string_view supportAddress) {
  return "To: " + std::string(supportAddress) + "\nSubject: " + report.subject + "\n\n" +
         report.body;
}

void sendProblemReport(MailProvider& mailbox, ActivityLog& activity, const std::string& account,
                       const ProblemReport& report, std::string_view supportAddress,
                       const time::Clock& clock) {
  const std::string draftId =
      mailbox.createDraft({{std::string(supportAddress)}, report.subject, report.body});
  // Sent with no further approval; the activity entry is written only once the send has returned.
  mailbox.sendApprovedDraft(draftId);
  ActivityEntry entry;
  entry.occurredAt = time::formatIso(clock.now());
  entry.stepId = "support";
  entry.action = "send_drafts";
  entry.provider = mailbox.providerName();
  entry.emailSubjects = {report.subject};
  entry.draftIds = std::vector<std::string>{draftId};
  entry.note = "Support report you wrote and sent";
  entry.succeededCount = 1;
  activity.append(std::move(entry), account);
}

std::string aiChoiceText(const ai::AiSettings& settings) {
  // Any provider other than "managed" or "openai" is described as Ollama with settings.model.
  if (settings.aiProvider == "managed") return "Velmora AI service";
  if (settings.aiProvider == "openai") return "OpenAI (" + settings.openaiModel + ")";
  return "own Ollama (" + settings.model + ")";
}

std::string_view platformName() {
#if defined(_WIN32)
  // Chosen at compile time; every system other than Windows or Apple's is named Linux.
  return "Windows";
#elif defined(__APPLE__)
  return "macOS";
#else
  return "Linux";
#endif
}

}  // namespace velmora::app
