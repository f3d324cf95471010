#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// Decodes character references in three passes, in this order: decimal ("&#38;"),
// hexadecimal ("&#x26;") and the few named ones mail uses ("&amp;", "&nbsp;" as a plain space,
// "&rsquo;", ...; any case). Unknown names stay as written; a number that is not a Unicode
// scalar value becomes U+FFFD.
std::string decodeHtmlEntities(std::string_view text);

// The named references decoded: lower-case name and the character it stands for.
std::span<const std::pair<std::string_view, std::string_view>> namedCharacterReferences();

}  // namespace velmora
