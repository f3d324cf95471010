/*
 * Checks when a search text matches a sender. A match needs the text contained in the sender's
 * name or address, ignoring case, or each of its words matching a whole word there.
 */
#include "mail/model/sender_matches.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(SenderMatches, MatchesContainedTextOrEveryWord) {
  struct Case {
    std::optional<std::string> name;
    std::string address;
    std::string needle;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"John Whitfield", "john.whitfield@example.com", "john whitfield", true},
      {std::nullopt, "john.whitfield@example.com", "John Whitfield", true},
      {std::nullopt, "john.whitfield@example.com", "whitfield, john", true},
      {"RBC Royal Bank", "notifications@rbc.example", "rbc", true},
      {"John Whitfield", "john.whitfield@example.com", "hn whit", true},  // contained text
      {"John Whitfield", "john.whitfield@example.com", "johnny", false},
      {"John Whitfield", "john.whitfield@example.com", "jo whit", false},  // words must be whole
      {"John Whitfield", "john.whitfield@example.com", "john smith", false},
      {"John Whitfield", "john.whitfield@example.com", "--", false},  // no words at all
      {"\xC3\x89lodie Martin", "em@example.com", "\xC3\xA9LODIE", true},
      {std::nullopt, "", "anyone", false},
  };
  for (const Case& c : cases) {
    // The braces build the sender from its optional name and address.
    EXPECT_EQ(senderMatches({c.name, c.address}, c.needle), c.matches) << c.needle;
  }
}

}  // namespace
}  // namespace velmora
