#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "cli/item_text.hpp"
#include "cli/terminal_input.hpp"
#include "core/conversation/chat_item.hpp"

namespace velmora::cli {

// Where a card talks to the person. edit returns the new text, or nothing when editing failed;
// interrupted tells (once) whether Ctrl-C was pressed.
struct Terminal {
  TerminalInput& input;
  std::ostream& out;
  std::function<std::optional<std::string>(const std::string&)> edit;
  std::function<bool()> interrupted;
  // Set when the person typed /cancel or pressed Ctrl-C at a card: the whole turn is to stop.
  bool stopRequested = false;
};

// Shows a pending confirmation card and asks until the person approves (with the lines left
// ticked) or cancels. The end of input and Ctrl-C cancel.
ConfirmationAnswer promptConfirmation(const ChatItem& item, Terminal& terminal,
                                      const DisplayContext& context);

// Shows a pending draft review and lets the person untick, edit and save, or discard.
DraftReviewAnswer promptDraftReview(const ChatItem& item, Terminal& terminal);

}  // namespace velmora::cli
