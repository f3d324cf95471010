/*
 * Table test for assessImportance. Each case builds an EmailRecord from a subject, labels and an
 * optional snippet, and compares the whole verdict: flag, score and reasons in order. Cases
 * include texts that must score nothing, and cases where the matching text sits only in the
 * snippet.
 */
#include "core/execution/importance.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Only subject, snippet and labels are set; every other field keeps its default.
EmailRecord email(std::string subject, std::vector<std::string> labels = {},
                  std::string snippet = "") {
  EmailRecord record;
  record.subject = std::move(subject);
  record.snippet = std::move(snippet);
  record.labels = std::move(labels);
  return record;
}

TEST(AssessImportance, ScoresLabelsAndTextRules) {
  struct Case {
    EmailRecord email;
    ImportanceVerdict expected;
  };
  // In every case here, the flag is set exactly when the score is 3 or more. For example,
  // IMPORTANT alone scores 2 and is unflagged, but with "Interview" in the subject it reaches 3
  // and is flagged.
  const std::vector<Case> cases = {
      {email("Hello", {"STARRED"}), {true, 3, {"you starred it"}}},
      {email("Lunch?", {"IMPORTANT"}), {false, 2, {"marked important by the mail service"}}},
      {email("Interview slots", {"IMPORTANT"}),
       {true, 3, {"marked important by the mail service", "about an interview"}}},
      {email("Final notice: payment failed"),
       {true, 5, {"marked urgent", "about an overdue or failed payment"}}},
      {email("Contract renewal"), {false, 2, {"about a contract or renewal"}}},
      {email("Your card expired"), {false, 0, {}}},
      {email("Your card expires soon"), {false, 2, {"asks for action by a deadline"}}},
      {email("Smith & Co LLP"), {true, 3, {"looks like a legal matter"}}},
      {email("interviews"), {false, 0, {}}},
      {email("A courteous note"), {false, 0, {}}},
      {email("Tax", {}, "tax audit of your tax return"), {true, 3, {"looks like a tax matter"}}},
      {email("Interview", {}, "appointment reminder"),
       {false, 2, {"about an interview", "an appointment or reminder"}}},
  };
  for (const auto& c : cases) {
    // Streams the subject so a failing case names itself.
    EXPECT_EQ(assessImportance(c.email), c.expected) << c.email.subject;
  }
}

}  // namespace
}  // namespace velmora
