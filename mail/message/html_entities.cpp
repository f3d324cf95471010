/*
 * Decodes HTML character references by running rewriteEach over '&' three times, once per
 * reference kind; each matcher returns the reference's end and its replacement, or nothing to
 * leave the bytes as written.
 */
#include "mail/message/html_entities.hpp"

#include <array>
#include <optional>
#include <utility>

#include "base/utf8.hpp"
#include "mail/message/ascii_scan.hpp"
#include "mail/message/markup_rewriter.hpp"

namespace velmora {
namespace {

// Past the last code point: numbers this large are clamped here and encode as U+FFFD.
constexpr char32_t kBeyondUnicode = 0x110000;

int hexDigitValue(char c) {
  if (ascii::isDigit(c)) return c - '0';
  const char lower = ascii::toLower(c);
  // Lower-casing first lets upper-case hex digits count too, so "&#xFF;" reads 255.
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

int decimalDigitValue(char c) {
  return ascii::isDigit(c) ? c - '0' : -1;
}

// "&#" + optional prefix + digits + ";" in the given base.
std::optional<Rewrite> numericReference(std::string_view text, std::size_t amp,
                                        std::string_view prefixLower, char32_t base,
                                        int (*digitValue)(char)) {
  std::size_t position = amp + 1;
  if (!ascii::matchesAt(text, position, "#")) return std::nullopt;
  ++position;
  if (!ascii::matchesAt(text, position, prefixLower)) return std::nullopt;
  position += prefixLower.size();
  const std::size_t digitsBegin = position;
  char32_t value = 0;
  // Clamping at each digit keeps the value from overflowing however many digits follow:
  // "&#99999999999;" stops at 0x110000 and encodes as U+FFFD.
  for (; position < text.size() && digitValue(text[position]) >= 0; ++position) {
    value = std::min<char32_t>(value * base + static_cast<char32_t>(digitValue(text[position])),
                               kBeyondUnicode);
  }
  // No digits ("&#;") or no semicolon right after them ("&#38 ") is no match, so the bytes stay.
  if (position == digitsBegin || !ascii::matchesAt(text, position, ";")) return std::nullopt;
  return Rewrite{position + 1, utf8::encode(value)};
}

std::optional<Rewrite> decimalReference(std::string_view text, std::size_t amp) {
  // An "&#x26;" is no match here because 'x' is not a decimal digit, so no digits follow "&#"; the
  // hex pass takes it.
  return numericReference(text, amp, "", 10, decimalDigitValue);
}

std::optional<Rewrite> hexReference(std::string_view text, std::size_t amp) {
  return numericReference(text, amp, "x", 16, hexDigitValue);
}

std::optional<Rewrite> namedReference(std::string_view text, std::size_t amp) {
  const std::size_t nameBegin = amp + 1;
  std::size_t nameEnd = nameBegin;
  while (nameEnd < text.size() && ascii::isLetter(text[nameEnd])) ++nameEnd;
  // The letters must be followed at once by ';', so "&amp" and "&amp1;" stay as written.
  if (!ascii::matchesAt(text, nameEnd, ";")) return std::nullopt;
  for (const auto& [known, character] : namedCharacterReferences()) {
    // The length check stops a known name from matching only the start of a longer one: "&ampx;"
    // has four letters and stays.
    if (nameEnd - nameBegin == known.size() && ascii::matchesAt(text, nameBegin, known)) {
      return Rewrite{nameEnd + 1, std::string(character)};
    }
  }
  return std::nullopt;
}

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> namedCharacterReferences() {
  // Static storage keeps the returned span valid for the program's whole life.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kNames{{
      {"amp", "&"},
      {"lt", "<"},
      {"gt", ">"},
      {"quot", "\""},
      {"apos", "'"},
      {"nbsp", " "},  // a plain space: text for reading, not for layout
      {"ndash", "\u2013"},
      {"mdash", "\u2014"},
      {"hellip", "\u2026"},
      {"rsquo", "\u2019"},
      {"lsquo", "\u2018"},
      {"rdquo", "\u201D"},
      {"ldquo", "\u201C"},
  }};
  return kNames;
}

std::string decodeHtmlEntities(std::string_view text) {
  std::string decoded = rewriteEach(text, '&', decimalReference);
  decoded = rewriteEach(decoded, '&', hexReference);
  return rewriteEach(decoded, '&', namedReference);
}

}  // namespace velmora
