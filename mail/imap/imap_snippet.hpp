#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The preview a list row shows for a message read over IMAP, made from the first few KB of its
// body (a partial fetch), which may end anywhere. GMime's decoders already drop what a cut leaves
// of a base64 group, a quoted-printable escape or a multi-byte character; markup is left here.
namespace velmora::imap_snippet {

// About the length of the previews Gmail gives.
inline constexpr std::size_t kCharacters = 200;

// The text with every run of white space made one space, trimmed and cut to kCharacters
// characters (never inside one).
std::string fromText(std::string_view text);

// HTML that a cut ended, without what the cut left open at its end: a tag, an element whose
// content is never shown (script, style, head) or a character reference.
std::string withoutOpenMarkup(std::string_view html);

}  // namespace velmora::imap_snippet
