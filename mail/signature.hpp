#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Cuts the signature: everything from the first line that is exactly "-- " or "--", and every
// "Sent from my iPhone" (iPad, Android, BlackBerry, phone) line.
std::string stripSignature(std::string_view text);

}  // namespace velmora
