#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/regex.hpp"
#include "core/planning/planner_context.hpp"

// Words, patterns and fixed texts that several wording guards and the planner share.
namespace velmora::wording {

inline constexpr std::string_view kDefaultReplyInstruction = "Write a polite, brief reply.";
inline constexpr std::string_view kShorterInstruction =
    "Make each reply noticeably shorter: one or two short sentences after the greeting.";
inline constexpr std::string_view kLabelDeletionFailureNote =
    "I could not tell which label to delete, so tell me its name and I will delete it.";

// Pattern pieces that stand in for NUM, ORD and NOUN.
inline constexpr std::string_view kNumber =
    R"((\d+|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve))";
inline constexpr std::string_view kOrdinal =
    R"((?:first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth|\d+(?:st|nd|rd|th)))";
inline constexpr std::string_view kNoun = R"((?:emails?|mails?|messages?|ones?|results?))";

// "3" or "three" -> 3; nothing for other words. Digits past the range of int64 saturate.
std::optional<std::int64_t> numberValue(std::string_view word);
// "third" -> 3, "21st" -> 21.
std::optional<std::int64_t> ordinalValue(std::string_view word);

// An e-mail address anywhere in a text.
const Regex& emailAddressPattern();
// A text that is one e-mail address and nothing else.
bool isWholeEmailAddress(std::string_view text);
// "send", "write", "email", ...: the user wants a message written.
const Regex& writingWordsPattern();
// "reply", "respond", ...
const Regex& replyWordsPattern();
// "the earlier list", "from the first", ...
const Regex& earlierListPattern();

// Whether the message names something specific to an older list: a word of four or more
// letters or digits in the list's description that is not a stop word, is not in the latest
// list's description, and is in the message.
bool mentionsListSpecifically(std::string_view message, std::string_view listDescription,
                              std::string_view latestDescription);

// The request with the conversation's recent requests and an open question, so that words the
// user wrote earlier count as theirs.
std::string planningWording(std::string_view request, const PlannerContext& context);

}  // namespace velmora::wording
