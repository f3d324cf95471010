#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Plain text of an HTML body, for messages without a plain-text part: hidden elements
// (script, style, head) and comments go, line breaks, block ends, list items and table cells
// become line feeds, "- " and tabs, the other tags go, character references are decoded and
// line ends become line feeds. Linear in the input, whatever the input; ill-formed UTF-8 is
// replaced first.
std::string htmlToText(std::string_view html);

}  // namespace velmora
