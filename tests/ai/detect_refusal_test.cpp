/*
 * Checks that detectRefusal marks whitespace-only text as empty and text opening with a refusal
 * phrase as a refusal, with curly or straight apostrophes.
 */
#include "ai/detect_refusal.hpp"

#include <gtest/gtest.h>

namespace velmora::ai {
namespace {

TEST(DetectRefusal, RecognisesEmptyTextAndRefusalOpenings) {
  const std::vector<std::pair<std::string, std::optional<Refusal>>> cases = {
      {"   \n\t", Refusal::kEmpty},
      {"I\u2019m sorry, but I can\u2019t help with that.", Refusal::kRefusal},
      {"I'm sorry but I cannot do this", Refusal::kRefusal},
      {"  Sorry, but I won't write that.", Refusal::kRefusal},
      {"I can't assist with this request.", Refusal::kRefusal},
      {"I'm not able to comply.", Refusal::kRefusal},
      {"As an AI, I have no opinion.", Refusal::kRefusal},
      {"Sorry for the delay, here is the invoice.", std::nullopt},
      {"Dear Ana, I can't wait to see you.", std::nullopt},
      {"As an aide, I will attend.", std::nullopt},
  };
  // The last three cases begin like refusals but go on otherwise, so they must give no result; on
  // failure the text is printed.
  for (const auto& [text, expected] : cases) EXPECT_EQ(detectRefusal(text), expected) << text;
}

}  // namespace
}  // namespace velmora::ai
