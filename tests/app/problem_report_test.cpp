/*
 * Tests the support-report helpers end to end. redactLog replaces keys, email addresses, phone
 * numbers and long digit runs in a troubleshooting log with bracketed markers, and leaves ISO
 * timestamps whole. composeReport builds a subject and body from the user's text, an optional log,
 * and the app and AI details. mailLink turns a report into a mailto address and drops the log when
 * the body is too long. sendProblemReport sends the report as a draft and records one activity
 * entry. The third test passes composeReport's output into mailLink, so one case checks both.
 */
#include "app/problem_report.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "ai/service_addresses.hpp"
#include "base/file_preference_store.hpp"
#include "base/utf8.hpp"
#include "mail/demo/demo_mailbox.hpp"

namespace velmora::testing {
namespace {

using app::composeReport;
using app::mailLink;
using app::redactLog;

// The last case marks the lower limits: "sk-short" and a six-digit run stay as they are, while the
// eight-digit runs in other cases are replaced. Timestamps keep their digits even when a replaced
// number sits between two of them.
TEST(ProblemReport, RedactionRemovesPersonalDetailsAndKeepsTimestamps) {
  // The access code is built from ai::kAccessCodePrefix, so this case expects redaction of
  // whatever prefix that constant holds.
  const std::string accessCode =
      std::string(ai::kAccessCodePrefix) + "AbCdEfGh12@velmora-ai.example";
  const struct {
    std::string log;
    std::string expected;
  } cases[] = {
      {"use sk-proj_AbC123-xyz9 please", "use [key removed] please"},
      {"code " + accessCode + " end", "code [key removed] end"},
      {"token ya29.a0AfB_byC-1.2 ok", "token [key removed] ok"},
      {"refresh 1//0gAbCdEfGhIjKlMnOpQrStUv-w", "refresh [key removed]"},
      {"secret GOCSPX-abc_DEF-123", "secret [key removed]"},
      {"from anna.berg+news@mail.example.co", "from [email removed]"},
      {"call +1 (555) 123-4567 today", "call [phone removed] today"},
      {"customer 12345678 asked", "customer [number removed] asked"},
      {"card 1234 5678 9012 3456", "card [number removed]"},
      {"at 2026-12-15T09:30:00.000Z and 2026-12-16T10:00:00Z",
       "at 2026-12-15T09:30:00.000Z and 2026-12-16T10:00:00Z"},
      {"2026-12-15T09:30:00.000Z order 87654321 at 2026-12-15T09:31:00.000Z",
       "2026-12-15T09:30:00.000Z order [number removed] at 2026-12-15T09:31:00.000Z"},
      {"sk-short and 123456 stay", "sk-short and 123456 stay"},
  };
  // Streaming the input after the check names the failing case in the test output.
  for (const auto& [log, expected] : cases) EXPECT_EQ(redactLog(log), expected) << log;
}

TEST(ProblemReport, ComposesSubjectAndBody) {
  const std::string longLine(80, 'x');
  // The subject comes from the first line, trimmed and cut to 60 characters. The 80 x's therefore
  // appear only 60 times in the subject but in full in the body. The trailing spaces after "second
  // line" are trimmed away, and the body ends with a "---" line of app and AI details.
  const auto report = composeReport("  " + longLine + "\nsecond line  ", std::nullopt, "0.1.0",
                                    "Linux", "own Ollama (gpt-oss:20b)");
  EXPECT_EQ(report.subject, "Velmora support: " + std::string(60, 'x'));
  EXPECT_EQ(
      report.body,
      longLine + "\nsecond line\n\n---\nApp: Velmora 0.1.0 on Linux; AI: own Ollama (gpt-oss:20b)");

  // A description of only whitespace falls back to a fixed subject and "(no description)". A log
  // adds a headed section after the details line, and that section is redacted: "555-123-4567"
  // becomes "[phone removed]".
  const auto blank = composeReport(" \n ", std::string("call 555-123-4567"), "0.1.0", "Linux",
                                   "Velmora AI service");
  EXPECT_EQ(blank.subject, "Velmora support: a problem to report");
  EXPECT_EQ(blank.body,
            "(no description)\n\n---\nApp: Velmora 0.1.0 on Linux; AI: Velmora AI service\n\n"
            "Troubleshooting log (no email text; personal details removed):\ncall [phone removed]");
}

TEST(ProblemReport, MailLinkKeepsABodyOf1800AndCutsALongerOneAfterTheMessage) {
  // The first line is 24 code points long, so with 1776 'a's the body is exactly 1800 code points.
  // The accented letter takes two bytes, so a byte count would give 1801, which is why the length
  // is asserted in code points.
  const app::ProblemReport fits{"Velmora support: it broke",
                                "It broke! (again) ~ée*'\n" + std::string(1776, 'a')};
  ASSERT_EQ(utf8::countCodePoints(fits.body), 1800u);
  const auto whole = mailLink(fits, "help@velmora.example");
  EXPECT_FALSE(whole.logLeftOut);
  // rfind(prefix, 0) == 0 checks that the address starts with the prefix. It shows that space, ':'
  // and newline are percent-encoded, the accented letter becomes its two encoded bytes, and '!',
  // '(', ')', '~', '*' and '\'' stay literal.
  EXPECT_EQ(whole.address.rfind(
                "mailto:help@velmora.example?subject=Velmora%20support%3A%20it%20broke&body="
                "It%20broke!%20(again)%20~%C3%A9e*'%0Aaaa",
                0),
            0u);

  // One more code point, 1801, is enough to set logLeftOut.
  EXPECT_TRUE(mailLink({fits.subject, fits.body + "a"}, "help@velmora.example").logLeftOut);

  // A 1800-character log pushes the body over the limit. The link keeps only the description and
  // puts a note asking the user to paste the copied log where the details line and the log would
  // have been.
  const auto report = composeReport("It broke", std::string(1800, 'z'), "0.1.0", "Linux", "x");
  const auto cut = mailLink(report, "help@velmora.example");
  EXPECT_TRUE(cut.logLeftOut);
  EXPECT_EQ(
      cut.address,
      "mailto:help@velmora.example?subject=Velmora%20support%3A%20It%20broke&body=It%20broke%0A%0A%"
      "0A"
      "(The%20troubleshooting%20log%20was%20too%20long%20for%20this%20link%3B%20it%20has%20been%20"
      "copied%3A%20paste%20it%20here.)");
}

TEST(ProblemReport, SendingDraftsSendsAndLogsForTheAccount) {
  // The fixed clock makes the logged time exactly the parsed instant.
  time::FixedClock clock(time::parseIso("2026-12-15T09:30:00.000Z").value());
  DemoMailbox mailbox(clock);
  const auto folder = std::filesystem::temp_directory_path() / "velmora-problem-report-test";
  // Clearing the folder first removes entries left by an earlier run, so the count below starts
  // from an empty log.
  std::filesystem::remove_all(folder);
  FilePreferenceStore store(folder / "preferences.json");
  ActivityLog activity(store);
  const app::ProblemReport report{"Velmora support: help", "Body"};
  app::sendProblemReport(mailbox, activity, "alex@example.com", report, "help@velmora.example",
                         clock);

  // One send gives exactly one entry. It has step "support", action "send_drafts", no email ids,
  // the report subject, and draft ids equal to those the mailbox reports as sent.
  const auto entries = activity.load();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].occurredAt, "2026-12-15T09:30:00.000Z");
  EXPECT_EQ(entries[0].stepId, "support");
  EXPECT_EQ(entries[0].action, "send_drafts");
  EXPECT_EQ(entries[0].provider, mailbox.providerName());
  EXPECT_TRUE(entries[0].emailIds.empty());
  EXPECT_EQ(entries[0].emailSubjects, std::vector<std::string>{"Velmora support: help"});
  ASSERT_TRUE(entries[0].draftIds.has_value());
  EXPECT_EQ(*entries[0].draftIds, mailbox.sentDraftIds());
  // Sending moves the draft out of the drafts list, and the sent request carries the support
  // address as its only recipient.
  EXPECT_TRUE(mailbox.drafts().empty());
  ASSERT_EQ(mailbox.sentDrafts().size(), 1u);
  const NewDraftRequest expected{{"help@velmora.example"}, "Velmora support: help", "Body"};
  EXPECT_EQ(std::get<NewDraftRequest>(mailbox.sentDrafts()[0].request), expected);
  EXPECT_EQ(entries[0].note, "Support report you wrote and sent");
  EXPECT_EQ(entries[0].mailbox, "alex@example.com");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmora::testing
