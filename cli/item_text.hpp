#pragma once

#include <string>

#include "base/time.hpp"
#include "core/conversation/chat_item.hpp"

namespace velmora::cli {

struct DisplayContext {
  time::Instant now;
  std::string timeZone;
};

// How a new item reads in the terminal; empty for items a person need not see (their own
// request, an expired undo button).
std::string newItemText(const ChatItem& item, const DisplayContext& context);

// The line to print when an item changed: an answered card, a used undo button.
std::string changedItemText(const ChatItem& item);

// One numbered line of a list: position, unread mark, sender, date, subject, importance.
std::string emailLine(std::size_t position, const EmailRecord& email,
                      const DisplayContext& context);

// "your own AI server" and the like, for where email text was sent.
std::string destinationPhrase(const std::string& dataDestination);

}  // namespace velmora::cli
