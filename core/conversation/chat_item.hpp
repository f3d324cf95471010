#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "core/execution/executor_types.hpp"
#include "intelligence/draft_proposal.hpp"
#include "intelligence/summary_result.hpp"
#include "mail/email_record.hpp"

namespace velmora {

// One entry of the transcript. Which members are set depends on the kind: user, assistant,
// working, emails, count, summary, note, result, confirmation, drafts or undo.
struct ChatItem {
  int id = 0;
  // Raised by the controller whenever it adds or changes the item, so a front end finds the
  // changed items of a snapshot without comparing their contents. Not part of the JSON.
  std::uint64_t revision = 0;
  std::string kind;
  std::string text;                                 // user, assistant, working, note
  std::optional<std::string> tone;                  // assistant: "error" or "warning"
  std::optional<std::vector<std::string>> details;  // assistant
  std::vector<EmailRecord> emails;                  // emails
  std::size_t count = 0;                            // count
  std::optional<SummaryResult> result;              // summary
  std::string dataDestination;                      // summary, drafts
  std::optional<StepReport> report;                 // result
  std::optional<ConfirmationRequest> card;          // confirmation
  int round = 1;                                    // confirmation
  std::string status;  // confirmation: pending|approved|declined; drafts: pending|saved|discarded;
                       // undo: available|used|expired
  std::optional<std::size_t> selectedCount;  // confirmation
  std::vector<DraftProposal> drafts;         // drafts
  std::vector<std::string> warnings;         // drafts
  std::optional<std::size_t> savedCount;     // drafts
  std::string description;                   // undo
};

struct ConnectionState {
  std::string state = "checking";  // checking, ok or error
  std::string detail = "Checking the AI connection\u2026";
};

// The controller's snapshot: replaced as a whole, never changed in place.
struct ControllerState {
  std::vector<ChatItem> items;
  bool busy = false;
  std::vector<std::string> documents;
  ConnectionState connection;
  std::string dataDestination;
};

// Only the members of the item's kind are written.
void to_json(Json& json, const ChatItem& item);
void to_json(Json& json, const ControllerState& state);

}  // namespace velmora
