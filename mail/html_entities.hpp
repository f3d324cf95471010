#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Decodes character references in three passes, in this order: decimal ("&#38;"),
// hexadecimal ("&#x26;") and the few named ones mail uses ("&amp;", "&nbsp;" as a plain space,
// "&rsquo;", ...; any case). Unknown names stay as written; a number that is not a Unicode
// scalar value becomes U+FFFD.
std::string decodeHtmlEntities(std::string_view text);

}  // namespace velmora
