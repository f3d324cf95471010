#pragma once

#include <cstddef>
#include <string_view>

// Byte-level helpers for the hand-written markup scanners. Markup syntax is ASCII, so these
// never look inside a multi-byte character.
namespace velmora::ascii {

inline char toLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

inline bool isLetter(char c) {
  return toLower(c) >= 'a' && toLower(c) <= 'z';
}

// A word character as a pattern's \b sees it: ASCII letters, digits and the underscore.
inline bool isWordChar(char c) {
  return isLetter(c) || isDigit(c) || c == '_';
}

// White space as a pattern's \s sees it without Unicode properties.
inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::size_t skipSpaces(std::string_view text, std::size_t position) {
  while (position < text.size() && isSpace(text[position])) ++position;
  return position;
}

// Whether text holds `lowerWord` at `position`, ignoring ASCII case.
inline bool matchesAt(std::string_view text, std::size_t position, std::string_view lowerWord) {
  if (position > text.size() || text.size() - position < lowerWord.size()) return false;
  for (std::size_t i = 0; i < lowerWord.size(); ++i) {
    if (toLower(text[position + i]) != lowerWord[i]) return false;
  }
  return true;
}

}  // namespace velmora::ascii
