#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 helpers. A "character" in limits and cuts is a Unicode code point.
namespace velmora::utf8 {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValid(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD (one per maximal bad subpart).
std::string sanitize(std::string_view text);

// Number of code points; each ill-formed byte counts as one.
std::size_t countCodePoints(std::string_view text);

// Number of UTF-16 code units the text would take.
std::size_t countUtf16Units(std::string_view text);

// The longest prefix holding at most maxCodePoints code points; never splits a code point.
std::string_view firstCodePoints(std::string_view text, std::size_t maxCodePoints);

// Byte offset of the code point with the given index (text.size() when past the end).
std::size_t byteOffsetOfCodePoint(std::string_view text, std::size_t index);

// The UTF-8 encoding of one code point; invalid values (surrogates, > U+10FFFF) give U+FFFD.
std::string encode(char32_t codePoint);

// Decodes the code point starting at text[offset]; advances offset. Ill-formed bytes give
// U+FFFD and advance by one.
char32_t decodeAt(std::string_view text, std::size_t& offset);

}  // namespace velmora::utf8
