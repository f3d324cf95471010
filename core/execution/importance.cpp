/*
 * Scores how important an email looks. It adds points for the STARRED and IMPORTANT labels and for
 * each of ten text patterns found in the subject and snippet joined by a space. A total of 3 or
 * more makes the email important. Points from every matching rule are summed, but each reason text
 * is recorded once.
 */
#include "core/execution/importance.hpp"

#include <algorithm>
#include <array>

#include "base/regex.hpp"

namespace velmora {
namespace {

struct TextRule {
  Regex pattern;
  int points;
  const char* reason;
};

// The array is a function-local static built on the first call, so the regexes are compiled once.
// The array size must equal the number of rules listed.
const std::array<TextRule, 10>& importanceRules() {
  static const std::array<TextRule, 10> rules = {{
      {Regex("\\b(urgent|immediately|asap|final (notice|reminder)|time[- ]sensitive)\\b"), 2,
       "marked urgent"},
      {Regex("\\b(legal|lawsuit|statement of claim|court|subpoena|attorney|solicitor|lawyer|law "
             "firm)\\b|\\bllp\\b"),
       3, "looks like a legal matter"},
      {Regex("\\b(tax|reassessment|revenue agency|audit)\\b"), 3, "looks like a tax matter"},
      {Regex("\\b(overdue|past due|unpaid|payment (failed|required)|collections?)\\b"), 3,
       "about an overdue or failed payment"},
      {Regex("\\b(action required|response required|respond by|deadline|must respond|expires?)\\b"),
       2, "asks for action by a deadline"},
      {Regex("\\b(confirmation needed|please confirm|confirm (your )?(attendance|appointment))\\b"),
       2, "asks for a confirmation"},
      {Regex("\\b(interview)\\b"), 1, "about an interview"},
      {Regex("\\b(contract|agreement|renewal|mortgage)\\b"), 2, "about a contract or renewal"},
      {Regex("\\b(security alert|suspicious|fraud|unauthori[sz]ed|large transaction)\\b"), 2,
       "a security or account alert"},
      {Regex("\\b(appointment|reminder)\\b"), 1, "an appointment or reminder"},
  }};
  return rules;
}

// Points always add up, but a reason text already present is not appended again, so the reasons
// stay unique.
void addReason(ImportanceVerdict& verdict, int points, const char* reason) {
  verdict.score += points;
  if (std::find(verdict.reasons.begin(), verdict.reasons.end(), reason) == verdict.reasons.end()) {
    verdict.reasons.emplace_back(reason);
  }
}

}  // namespace

ImportanceVerdict assessImportance(const EmailRecord& email) {
  ImportanceVerdict verdict;
  if (hasLabel(email, "STARRED")) addReason(verdict, 3, "you starred it");
  if (hasLabel(email, "IMPORTANT")) addReason(verdict, 2, "marked important by the mail service");
  // The space keeps the last word of the subject from joining the first word of the snippet, so
  // patterns bounded by \b still see a word boundary there.
  const std::string text = email.subject + " " + email.snippet;
  for (const TextRule& rule : importanceRules()) {
    if (rule.pattern.test(text)) addReason(verdict, rule.points, rule.reason);
  }
  // Example: an IMPORTANT label (2) plus text matching the interview rule (1) gives 3, so the
  // email is important. The interview rule alone (1) is not enough.
  verdict.isImportant = verdict.score >= 3;
  return verdict;
}

}  // namespace velmora
