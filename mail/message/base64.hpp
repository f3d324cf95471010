#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::base64 {

// Standard base64 with padding.
std::string encode(std::string_view bytes);
// base64url without padding, as Gmail's raw messages and PKCE use it.
std::string encodeUrl(std::string_view bytes);
// base64url with or without padding (standard characters are accepted too); nothing when the
// text is not base64.
std::optional<std::string> decodeUrl(std::string_view text);

}  // namespace velmora::base64
