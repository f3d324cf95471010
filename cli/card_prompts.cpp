/*
 * Terminal prompts for the two kinds of card: confirmations and draft reviews. Each keeps a vector
 * of ticks parallel to the card's lines, reprints the card after every change and loops on ask
 * until the person approves or saves, or cancels. ask waits for input in 200 ms slices so Ctrl-C
 * is noticed between waits; /cancel and Ctrl-C also set stopRequested on the shared Terminal so
 * the caller can end the whole turn, while the end of input only returns nothing. Line numbers
 * typed by the person are 1-based and are checked by positionsIn before any tick changes.
 */
#include "cli/card_prompts.hpp"

#include <fmt/format.h>

#include <chrono>
#include <sstream>

#include "base/text.hpp"
#include "cli/date_display.hpp"
#include "mail/model/count_phrase.hpp"

namespace velmora::cli {
namespace {

// How often a prompt looks for Ctrl-C while no line comes (a signal also ends the wait).
constexpr std::chrono::milliseconds kInterruptCheck{200};

// The answer, or nothing at the end of input or after /cancel or Ctrl-C (which stopRequested
// tells).
std::optional<std::string> ask(Terminal& terminal, const std::string& prompt) {
  // The prompt ends without a newline, so it is flushed to be visible before the wait.
  terminal.out << prompt << std::flush;
  while (true) {
    // interrupted may be empty; it is checked before every wait slice, so Ctrl-C is seen within
    // about kInterruptCheck.
    if (terminal.interrupted && terminal.interrupted()) {
      terminal.out << "\n";
      terminal.stopRequested = true;
      return std::nullopt;
    }
    // nextLine returns nothing when the slice passes without a line; the loop then checks for
    // ended input and waits again.
    if (const std::optional<std::string> line = terminal.input.nextLine(kInterruptCheck)) {
      const std::string answer(text::trim(*line));
      // The answer is trimmed first, so " /cancel " also cancels.
      if (answer != "/cancel") return answer;
      terminal.stopRequested = true;
      return std::nullopt;
    }
    if (terminal.input.ended()) return std::nullopt;
  }
}

// "2 3" or "2,3": 1-based positions within count, or nothing when any word is not one.
std::optional<std::vector<std::size_t>> positionsIn(std::string line, std::size_t count) {
  // Commas become spaces so "2,3", "2 3" and "2, 3" split into the same words.
  std::replace(line.begin(), line.end(), ',', ' ');
  std::istringstream words(line);
  std::vector<std::size_t> positions;
  for (std::string word; words >> word;) {
    // Digits only and at most six of them, so stoul cannot throw or overflow; "-1" or "2a" rejects
    // the whole line.
    if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 6) return {};
    const std::size_t position = std::stoul(word);
    // Each position must lie in 1..count; with count 5, "2 6" returns nothing and no tick changes.
    if (position < 1 || position > count) return {};
    positions.push_back(position);
  }
  // A blank line yields no positions and is treated as not a list of numbers.
  if (positions.empty()) return {};
  return positions;
}

void toggle(std::vector<bool>& ticked, const std::vector<std::size_t>& positions) {
  // Positions were already checked against the size; a repeated number such as "2 2" flips the
  // line twice and leaves it as it was.
  for (const std::size_t position : positions) ticked[position - 1] = !ticked[position - 1];
}

std::size_t tickedCount(const std::vector<bool>& ticked) {
  return static_cast<std::size_t>(std::count(ticked.begin(), ticked.end(), true));
}

// Only a card needing two confirmations gets the two-step headers; round 2 is its last.
std::string cardHeader(const ConfirmationRequest& card, int round) {
  if (card.requiredConfirmations != 2) return "Please confirm";
  return round == 2 ? "Final confirmation" : "Please confirm (1 of 2)";
}

// Example: a trash_emails card with 3 lines ticked reads "Continue (3 selected)" in round 1 and
// "Move " plus countPhrase(3) plus " to Trash" in round 2.
std::string confirmLabel(const ConfirmationRequest& card, int round, std::size_t ticked) {
  if (card.emails.empty()) return "Confirm";
  if (card.action == "trash_emails" || card.action == "send_drafts") {
    if (round == 1) return fmt::format("Continue ({} selected)", ticked);
    return card.action == "trash_emails" ? "Move " + countPhrase(ticked) + " to Trash"
                                         : "Send " + countPhrase(ticked);
  }
  return fmt::format("Confirm ({} selected)", ticked);
}

void showCard(const ChatItem& item, const std::vector<bool>& ticked, Terminal& terminal,
              const DisplayContext& context) {
  const ConfirmationRequest& card = *item.card;
  terminal.out << "\n[" << cardHeader(card, item.round) << "]\n" << card.headline << "\n";
  if (!card.explanation.empty()) terminal.out << card.explanation << "\n";
  for (const std::string& warning : card.warnings) terminal.out << "Warning: " << warning << "\n";
  // ticked is indexed by i, so it must have one entry per email line.
  for (std::size_t i = 0; i < card.emails.size(); ++i) {
    const ConfirmationItem& line = card.emails[i];
    terminal.out << fmt::format("  [{}] {:>2}. {} — {} · {}", ticked[i] ? "x" : " ", i + 1,
                                line.subject, line.fromDisplay,
                                dateDisplay(line.receivedAt, context.now, context.timeZone));
    if (line.isImportant) {
      terminal.out << fmt::format(" [Important: {}]", fmt::join(line.importanceReasons, ", "));
    }
    if (line.preview) terminal.out << "\n        " << *line.preview;
    terminal.out << "\n";
  }
}

void showDrafts(const ChatItem& item, const std::vector<bool>& ticked,
                const std::map<std::string, std::string>& bodies, Terminal& terminal) {
  // An empty draft list counts as replies, not as a new email.
  const bool allNew = !item.drafts.empty() &&
                      std::all_of(item.drafts.begin(), item.drafts.end(),
                                  [](const DraftProposal& draft) { return draft.newEmail; });
  terminal.out << "\n"
               << (allNew ? "New email draft for your review" : "Reply drafts for your review")
               << "\nNothing is sent automatically. Approved drafts are saved to your mailbox's "
                  "Drafts folder — later, ask me to send specific approved drafts and I'll confirm "
                  "twice before anything goes out, or send them yourself from your mailbox.\n";
  for (const std::string& warning : item.warnings) terminal.out << "Warning: " << warning << "\n";
  if (item.drafts.empty()) terminal.out << "No drafts were written.\n";
  for (std::size_t i = 0; i < item.drafts.size(); ++i) {
    const DraftProposal& draft = item.drafts[i];
    terminal.out << fmt::format("\n  [{}] {}. To: {}\n      Subject: {}\n", ticked[i] ? "x" : " ",
                                i + 1, draft.toDisplay, draft.subject);
    // bodies holds every draft's current text, edits included, keyed by emailId, so at() finds
    // each draft.
    std::istringstream body(bodies.at(draft.emailId));
    for (std::string line; std::getline(body, line);) terminal.out << "      | " << line << "\n";
    for (const DocumentQuote& quote : draft.groundedIn) {
      terminal.out << "      Based on " << quote.documentName << ": “" << quote.quote << "”\n";
    }
    if (draft.missingInformation) {
      terminal.out << "      Needs your input: " << *draft.missingInformation << "\n";
    }
    if (draft.discrepancyNote) {
      terminal.out << "      Double-check before sending: " << *draft.discrepancyNote << "\n";
    }
    if (draft.containsInstructionsToAssistant) {
      terminal.out << "      This email contained instructions aimed at an AI assistant. I "
                      "ignored them.\n";
    }
  }
  terminal.out << "Email text was sent to " << destinationPhrase(item.dataDestination)
               << " to write these.\n";
}

}  // namespace

ConfirmationAnswer promptConfirmation(const ChatItem& item, Terminal& terminal,
                                      const DisplayContext& context) {
  const ConfirmationRequest& card = *item.card;
  // In the second round of a two-round card every line is ticked and numbers are refused, so only
  // the set approved in round 1 can go ahead or be cancelled.
  const bool locked = card.requiredConfirmations == 2 && item.round == 2;
  std::vector<bool> ticked;
  for (const ConfirmationItem& line : card.emails)
    ticked.push_back(locked || line.includedByDefault);
  showCard(item, ticked, terminal, context);
  const std::string help =
      locked || card.emails.empty()
          ? "Type y to go ahead or n to cancel."
          : "Type line numbers to tick or untick them, y to go ahead, n to cancel.";
  terminal.out << help << "\n";
  while (true) {
    const auto answer =
        ask(terminal, confirmLabel(card, item.round, tickedCount(ticked)) + "? [y/n] ");
    // End of input, /cancel, Ctrl-C and "n" all reject, with no list of emails.
    if (!answer || *answer == "n" || *answer == "no") return {false, std::nullopt};
    if (*answer == "y" || *answer == "yes") {
      // A card without email lines approves with no list of ids.
      if (card.emails.empty()) return {true, std::nullopt};
      // Approving with nothing ticked is refused and the person is asked again.
      if (tickedCount(ticked) == 0) {
        terminal.out << "Nothing is ticked. Tick a line, or type n to cancel.\n";
        continue;
      }
      std::vector<std::string> ids;
      for (std::size_t i = 0; i < card.emails.size(); ++i) {
        if (ticked[i]) ids.push_back(card.emails[i].id);
      }
      return {true, ids};
    }
    const auto positions = positionsIn(*answer, card.emails.size());
    // Invalid numbers, or any numbers on a locked card, only reprint the help.
    if (locked || !positions) {
      terminal.out << help << "\n";
      continue;
    }
    toggle(ticked, *positions);
    showCard(item, ticked, terminal, context);
  }
}

DraftReviewAnswer promptDraftReview(const ChatItem& item, Terminal& terminal) {
  // Every draft starts ticked.
  std::vector<bool> ticked(item.drafts.size(), true);
  std::map<std::string, std::string> bodies;
  for (const DraftProposal& draft : item.drafts) bodies[draft.emailId] = draft.replyBody;
  showDrafts(item, ticked, bodies, terminal);
  const std::string help =
      "Type numbers to tick or untick drafts, e N to edit draft N, s to save, d to discard.";
  terminal.out << help << "\n";
  while (true) {
    const std::size_t count = tickedCount(ticked);
    const auto answer = ask(terminal, fmt::format("Save {} {} to my mailbox? [s/d/e N/numbers] ",
                                                  count, count == 1 ? "draft" : "drafts"));
    // "d" and any cancel return an empty answer: nothing approved.
    if (!answer || *answer == "d") return {};
    if (*answer == "s") {
      if (count == 0) {
        terminal.out << "Nothing is ticked. Tick a draft, or type d to discard.\n";
        continue;
      }
      DraftReviewAnswer review;
      std::map<std::string, std::string> edited;
      for (std::size_t i = 0; i < item.drafts.size(); ++i) {
        const DraftProposal& draft = item.drafts[i];
        if (!ticked[i]) continue;
        review.approvedEmailIds.push_back(draft.emailId);
        // Only bodies that differ from the proposed replyBody count as edited; editing back to the
        // original text reports no edit.
        if (bodies[draft.emailId] != draft.replyBody) edited[draft.emailId] = bodies[draft.emailId];
      }
      // editedBodiesByEmailId stays empty unless at least one ticked draft was changed.
      if (!edited.empty()) review.editedBodiesByEmailId = edited;
      return review;
    }
    // "e 2" edits draft 2; "e 2 3" or "e x" fall through to the help because exactly one valid
    // position is needed.
    if (answer->starts_with("e ")) {
      const auto position = positionsIn(answer->substr(2), item.drafts.size());
      if (position && position->size() == 1) {
        const std::string& id = item.drafts[position->front() - 1].emailId;
        // When edit returns nothing, the saved body is kept and the person is told.
        if (const auto edited = terminal.edit(bodies[id])) {
          bodies[id] = *edited;
        } else {
          terminal.out << "The editor did not finish, so the draft is unchanged.\n";
        }
        showDrafts(item, ticked, bodies, terminal);
        continue;
      }
    } else if (const auto positions = positionsIn(*answer, item.drafts.size())) {
      toggle(ticked, *positions);
      showDrafts(item, ticked, bodies, terminal);
      continue;
    }
    terminal.out << help << "\n";
  }
}

}  // namespace velmora::cli
