/*
 * Tests the UTF-8 helpers: sanitize swaps each ill-formed piece for one replacement sequence and
 * leaves valid text alone, counting and cutting go by code point, and encode and decodeAt
 * round-trip single code points.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace velmora::utf8 {
namespace {

TEST(Utf8, SanitizeReplacesEachIllFormedSubpart) {
  // Each ill-formed piece becomes one three-byte replacement, not one per byte. This holds for a
  // stray byte, a cut-off sequence, an overlong form, a surrogate and a value past the top of the
  // range.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD"},  // truncated euro sign
      {"\xC0\xAF", "\xEF\xBF\xBD"},          // overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},      // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD"},  // past U+10FFFF
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(sanitize(input), expected) << input;
    // Whatever sanitize returns must itself pass isValid.
    EXPECT_TRUE(isValid(sanitize(input)));
  }
}

TEST(Utf8, CountsAndCutsByCodePoint) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(countCodePoints(text), 5u);
  // The four-byte emoji needs two UTF-16 units, so five code points make six units.
  EXPECT_EQ(countUtf16Units(text), 6u);
  // n runs one past the code-point count, so asking for more than there are must return the whole
  // text and never split a multi-byte sequence.
  for (std::size_t n = 0; n <= 6; ++n) {
    const std::string_view prefix = firstCodePoints(text, n);
    EXPECT_TRUE(isValid(prefix)) << n;
    EXPECT_EQ(countCodePoints(prefix), std::min<std::size_t>(n, 5));
  }
}

TEST(Utf8, EncodeAndDecodeRoundTrip) {
  for (char32_t c : {U'A', U'\u00E9', U'\u2026', U'\U0001F600'}) {
    const std::string encoded = encode(c);
    std::size_t offset = 0;
    // decodeAt advances offset past the bytes it read; after one code point it must sit at the end
    // of the encoding.
    EXPECT_EQ(decodeAt(encoded, offset), c);
    EXPECT_EQ(offset, encoded.size());
  }
  // A lone surrogate and a value past the Unicode range both encode as the replacement bytes.
  EXPECT_EQ(encode(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(encode(0x110000), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmora::utf8
