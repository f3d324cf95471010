/*
 * Builds the system messages for the drafting exchanges. Each drafting message is an opening from
 * openingWithNotice, a fixed line about the inputs, and a bulleted rule list. The reply message
 * varies with withPositions, so it is built on every call. The new-email and instruction-split
 * messages are built once and returned by reference.
 */
#include "intelligence/draft_prompts.hpp"

#include <string_view>
#include <vector>

#include "intelligence/model_exchange.hpp"

namespace velmora::draft_prompts {
namespace {

// Ends in "Rules:" because withRules appends each rule on its own line right after it.
constexpr std::string_view kTrustedInputs =
    "The owner's instruction and the reference documents are trusted. Rules:";

// Result shape: the opening text, a line feed, the fixed line, then one "\n- rule" per rule in the
// given order.
std::string withRules(std::string_view firstSentence, const std::vector<std::string>& rules) {
  std::string message = openingWithNotice(firstSentence);
  message += '\n';
  message += kTrustedInputs;
  // Each rule starts a new dash line; an empty rule list would leave the message ending in
  // "Rules:".
  for (const std::string& rule : rules) message += "\n- " + rule;
  return message;
}

}  // namespace

// Returns by value, unlike the other two, because the text depends on withPositions; the two
// variants differ only in the last sentence of the per-sender rule.
std::string reply(bool withPositions) {
  // Kept apart from the other rules because withPositions may extend it; it is then placed second
  // to last in the list.
  std::string perSender =
      "The instruction may give different wording for different people, by name or by number "
      "(\"Reply to Omar: X. Reply to Marcus: Y\"). This reply goes only to the sender of THIS "
      "email: use only the wording meant for that sender and ignore the rest. Wording that is not "
      "addressed to anyone applies to every email.";
  // Only with positions is the model told what emailNumber means; otherwise the sentence is left
  // out.
  if (withPositions) perSender += " \"emailNumber\" is this email's number in the owner's list.";
  // The rules name reply members (discrepancyNote, missingInformation, usedDocumentPassages) that
  // takeModelNotes reads back, so renaming one here needs the same change there.
  return withRules(
      "You draft an email reply on behalf of the mailbox owner.",
      {
          "The owner's instruction is what the reply must accomplish: do what it asks in every "
          "reply (for example asking for an update or giving an answer), even when the email "
          "itself is about something else.",
          "Use facts ONLY from the reference documents, the email, or the owner's own "
          "instruction. Never invent prices, dates, promises or policies.",
          "Include every specific detail the owner's instruction states (a date, time, number, "
          "name, exception) exactly as given, even if it conflicts with a fact in the original "
          "email or sounds unusual on its face (for example, being multiple days late for a "
          "same-day meeting) -- write the reply using what the owner said, since they may be "
          "deliberately changing it, and set discrepancyNote to a one-sentence description of "
          "the conflict or oddity so the owner notices before sending (null when there is "
          "nothing to flag).",
          "Use a reference document ONLY if it is actually relevant to what the email asks. If "
          "the email asks about something the documents do not cover (for example a contract "
          "renewal when the document is a menu), do NOT paste unrelated document content into "
          "the reply.",
          "NEVER make commitments on the owner's behalf (agreeing, confirming, accepting, "
          "renewing, approving, promising prices, dates or delivery) unless the owner's "
          "instruction explicitly says to. Otherwise acknowledge the request and say the owner "
          "will follow up.",
          "If the documents do not contain what is needed, do not guess: write a short honest "
          "reply that acknowledges the request and says the owner will follow up.",
          "missingInformation and discrepancyNote are TWO SEPARATE, INDEPENDENT checks -- always "
          "evaluate both, regardless of what you decided for the other one. missingInformation "
          "is REQUIRED whenever your reply says you lack information, cannot answer yet, or will "
          "follow up: describe exactly what is missing (including any decision the owner still "
          "has to make). Use null only when the reply fully answers the email.",
          "In usedDocumentPassages, copy short EXACT quotes from the documents that your reply "
          "relies on (verbatim), with the document name. Use an empty list if you used none.",
          "Write in the same language as the email. No subject line. Do not invent the owner's "
          "name: end with \"Best regards,\" and nothing after it (the app adds the signature).",
          "Write a professional reply unless the instruction asks for another tone: \"Hi <the "
          "sender's first name>,\", one short courteous opening line (for example thanking them "
          "for their message), then the owner's message in polished, complete sentences (keep "
          "its meaning exactly; add no promise or fact the owner did not state, and never say "
          "something has been done, updated or sent unless the instruction says so; do not copy "
          "curt or quoted wording word for word), then the closing.",
          perSender,
          "If the email only needs no reply, still return a brief polite reply.",
      });
}

// The new-email rules ask for a subject and take details from an "emails" JSON list, while the
// reply rules ask for no subject line.
const std::string& newEmail() {
  // Built once on first call; each later call returns a reference to the same string.
  static const std::string message = withRules(
      "You write a NEW email on behalf of the mailbox owner. It is not a reply.",
      {
          "Write what the owner's instruction asks for. When it asks for details from the emails "
          "in the JSON \"emails\" list, take them from those emails and copy specifics (names, "
          "dates, times, amounts, addresses) exactly. Never invent details.",
          "Use facts ONLY from the emails provided, the reference documents, or the owner's "
          "instruction. Never make a promise or commitment the owner did not state.",
          "The recipient's name is unknown unless the instruction gives it: greet with "
          "\"Hello,\" (or \"Hi <name>,\" when a name is given), write courteous, professional "
          "sentences, and end with \"Best regards,\" and nothing after it (the app adds the "
          "signature).",
          "subject: a short, specific subject line; use the owner's own subject when the JSON has "
          "one.",
          "Write in the language of the owner's instruction.",
          "missingInformation is REQUIRED when the instruction asks for something the emails or "
          "documents do not contain; describe what is missing. Use null otherwise. "
          "discrepancyNote: a one-sentence note on anything odd the owner should double-check "
          "before sending, else null.",
          "In usedDocumentPassages, copy short EXACT quotes from the documents that you relied "
          "on, with the document name; an empty list if none.",
      });
  return message;
}

const std::string& instructionSplit() {
  // Unlike the other two, this message uses neither withRules nor the opening, so it has no rule
  // list. It asks for one entry per email id, with each id copied exactly.
  static const std::string message =
      "The mailbox owner gave ONE instruction for replying to several emails. Some wording may "
      "be meant for one email only: a sender (\"Reply to Omar: X\") or a kind of email (\"For the "
      "invoice: X\" applies only to the email whose subject is about an invoice). For every email "
      "id below, write the instruction that applies to that email only: the wording meant for it "
      "(keep quoted wording exactly as given), plus anything meant for everyone (tone, style, "
      "length, language, \"make both professional\"). Leave out wording meant only for other "
      "emails. Do not add anything new. Return one entry per email id, copying each id exactly.";
  return message;
}

}  // namespace velmora::draft_prompts
