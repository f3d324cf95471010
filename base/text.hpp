#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text helpers with JavaScript-like meaning: "white space" is ECMAScript's set, lower-casing
// is Unicode's default (locale-independent) mapping.
namespace velmora::text {

bool isJsWhitespace(char32_t codePoint);

std::string_view trim(std::string_view text);
std::string_view trimStart(std::string_view text);
std::string_view trimEnd(std::string_view text);

std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

// Case-insensitive "haystack contains needle", comparing lower-cased forms.
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Splits at every occurrence of the separator; keeps empty pieces.
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

}  // namespace velmora::text
