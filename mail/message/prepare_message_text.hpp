#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::size_t kDefaultMaxCharacters = 3000;

// A body made ready for the model or the preview pane: quoted history and the signature cut,
// white space tidied, and at most maxCharacters characters (code points) followed by
// " […text shortened]" when it was longer. Ill-formed UTF-8 is replaced first; a cut never
// splits a character.
std::string prepareMessageText(std::string_view bodyText,
                               std::size_t maxCharacters = kDefaultMaxCharacters);

}  // namespace velmora
