/*
 * Tests the text helpers. trim removes only JavaScript white space, including no-break and
 * ideographic spaces; case mapping and containsIgnoreCase handle accented letters; and split keeps
 * empty pieces.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

namespace velmora::text {
namespace {

TEST(Text, TrimRemovesJavaScriptWhitespaceOnly) {
  EXPECT_EQ(trim(" \t\n x y \r\n"), "x y");
  EXPECT_EQ(trim("\xC2\xA0"
                 "x"
                 "\xE3\x80\x80"),
            "x");                           // no-break and ideographic spaces
  EXPECT_EQ(trim("\xC3\xA9"), "\xC3\xA9");  // é is not white space
  EXPECT_EQ(trim("   "), "");
}

TEST(Text, CaseMappingCoversAccentedLetters) {
  EXPECT_EQ(toLower("HeLLo"), "hello");
  EXPECT_EQ(toLower("\xC3\x89LODIE"), "\xC3\xA9lodie");
  EXPECT_EQ(toUpper("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
  EXPECT_TRUE(containsIgnoreCase("Re: Project C - timeline?", "project c"));
  EXPECT_TRUE(containsIgnoreCase("Caf\xC3\x89 Lumi\xC3\xA8re", "caf\xC3\xA9"));
  EXPECT_FALSE(containsIgnoreCase("invoice", "receipt"));
  // An empty needle is found in any text.
  EXPECT_TRUE(containsIgnoreCase("anything", ""));
}

TEST(Text, SplitKeepsEmptyPieces) {
  // Adjacent separators give an empty piece, and a trailing separator gives a final empty piece.
  EXPECT_EQ(split("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
}

}  // namespace
}  // namespace velmora::text
