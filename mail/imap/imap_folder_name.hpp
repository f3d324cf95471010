#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Folder names as IMAP servers without UTF-8 support spell them (RFC 3501's modified UTF-7:
// "Rechnungen M&APw-ller"), to and from UTF-8.
std::string encodeFolderName(std::string_view utf8Name);
// A malformed run is kept as it stands.
std::string decodeFolderName(std::string_view serverName);

}  // namespace velmora
