/*
 * JavaScript-like helpers for UTF-8 text. Trimming decodes one code point at a time with
 * utf8::decodeAt and tests each against the ECMAScript white-space set. Case mapping uses a
 * byte-wise path when every byte is ASCII and otherwise round-trips through ICU with the root
 * locale. The case-insensitive comparisons are built on that lower-casing. The trim functions
 * return views into their argument, so each result is valid only while the argument's storage
 * lives.
 */
#include "base/text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "base/utf8.hpp"

namespace velmora::text {
namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

template <typename Mapping>
std::string mapCase(std::string_view text, char (*asciiMap)(char), Mapping unicodeMap) {
  // The ASCII path avoids converting to and from ICU's UTF-16 string.
  if (isAscii(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiMap);
    return out;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicodeMap(unicode);
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

char asciiLower(char c) {
  // ASCII upper and lower case differ by 32, so 'A' (65) maps to 'a' (97); every other byte is
  // left alone.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

bool isJsWhitespace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      // The range covers U+2000 through U+200A.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimStart(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t next = offset;
    // An ill-formed byte decodes to U+FFFD, which is not white space, so trimming stops there.
    if (!isJsWhitespace(utf8::decodeAt(text, next))) break;
    offset = next;
  }
  return text.substr(offset);
}

std::string_view trimEnd(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    // Steps back over at most three continuation bytes to find where the last code point starts.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    std::size_t probe = start;
    const char32_t c = utf8::decodeAt(text, probe);
    // If decoding does not end exactly at end, the tail is not one well-formed sequence and is
    // kept. For example, a trailing U+3000 (three bytes) decodes from end-3 to end, counts as
    // white space, and end moves back by three.
    if (probe != end || !isJsWhitespace(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  return trimEnd(trimStart(text));
}

std::string toLower(std::string_view text) {
  return mapCase(text, asciiLower,
                 [](icu::UnicodeString& s) { s.toLower(icu::Locale::getRoot()); });
}

std::string toUpper(std::string_view text) {
  return mapCase(text, asciiUpper,
                 [](icu::UnicodeString& s) { s.toUpper(icu::Locale::getRoot()); });
}

bool containsIgnoreCase(std::string_view haystack, std::string_view needle) {
  // An empty needle is found in every haystack, including an empty one.
  if (needle.empty()) return true;
  if (isAscii(haystack) && isAscii(needle)) {
    const auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    return it != haystack.end();
  }
  // Mixed or non-ASCII input lower-cases both sides fully, so matching follows Unicode
  // lower-casing rather than bytes.
  return toLower(haystack).find(toLower(needle)) != std::string::npos;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return toLower(a) == toLower(b);
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  // An empty separator yields the whole text as a single piece.
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  // "a,,b" split at "," gives "a", "" and "b"; an empty text gives one empty piece.
  for (std::size_t found; (found = text.find(separator, start)) != std::string_view::npos;) {
    pieces.emplace_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

}  // namespace velmora::text
