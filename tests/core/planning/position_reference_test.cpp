#include "core/planning/position_reference.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Positions = std::vector<std::int64_t>;

TEST(PositionReferenceTest, ReadsWhichPositionsAMessageMeans) {
  struct Case {
    const char* message;
    std::optional<std::int64_t> size;
    std::optional<Positions> expected;
  };
  const Case cases[] = {
      {"delete 2 and 5", 10, Positions{2, 5}},
      {"the last three", 10, Positions{8, 9, 10}},
      {"emails 3-6", 10, Positions{3, 4, 5, 6}},
      {"everything except the first", 10, Positions{2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"the odd ones", 10, Positions{1, 3, 5, 7, 9}},
      {"the second and fourth", 10, Positions{2, 4}},
      {"the first email", 4, Positions{1}},
      {"the last one", 4, Positions{4}},
      {"the 2nd one", 4, Positions{2}},
      {"reply to #2, #4", 10, Positions{2, 4}},
      {"all but 3 and the 5th", 6, Positions{1, 2, 4, 6}},
      {"the first 3", std::nullopt, Positions{1, 2, 3}},
      {"delete 5 and 2 and 5", 10, Positions{2, 5}},
      // A second action, numbers outside the words read, or a position past the list.
      {"archive 3 then mark 4", 10, std::nullopt},
      {"the last 2 from 2023", 10, std::nullopt},
      {"emails 11-12", 10, std::nullopt},
      {"the last 3", std::nullopt, std::nullopt},
      {"the first 10000000 emails", std::nullopt, std::nullopt},
      {"delete 99999999999999999999999", 10, std::nullopt},
      {"9443347777777773888-9443347777777773888", 10, std::nullopt},
      // Times and percentages are not ranges; quoted text is not read.
      {"move the ones from 2 to 3pm", 10, std::nullopt},
      {"reply to the one about 9-5 o'clock", 10, std::nullopt},
      {"delete the one that says \"2 and 5\"", 10, std::nullopt},
      {"show me 3 new emails", 10, std::nullopt},
      // An exclusion word without positions, and an exclusion with a parity reading.
      {"skip the spam", 10, std::nullopt},
      {"the even numbered emails except 2", 10, std::nullopt},
      {"", 10, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsePositionReference(c.message, c.size), c.expected) << c.message;
  }
}

}  // namespace
}  // namespace velmora
