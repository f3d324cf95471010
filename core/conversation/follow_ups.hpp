#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Recognising the follow-ups that need no model: undo, show more, mail from the same senders,
// and writing discarded drafts again.
namespace velmora::follow_ups {

bool isUndoRequest(std::string_view text);

// Matches a show-more request; the number the user gave, if any, is the inner optional.
std::optional<std::optional<int>> showMoreRequest(std::string_view text);

bool isWriteAgainRequest(std::string_view text);

struct AllOfThem {};
using SenderReference = std::variant<AllOfThem, std::vector<std::int64_t>>;

// "emails like 2 and 4" -> positions 2 and 4; "more from the senders of those" -> all.
// topicWordsDisqualify is false when a pending question's original request is retested.
std::optional<SenderReference> sameSendersReference(std::string_view text,
                                                    bool topicWordsDisqualify = true);

// A short answer such as "same sender" to a question the model asked.
bool isSameSendersAnswer(std::string_view text);

}  // namespace velmora::follow_ups
