#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Cuts the signature: everything from the first line that is exactly "-- " or "--" below some
// text of the writer's own, and every "Sent from my iPhone" (iPad, Android, BlackBerry, phone)
// line.
std::string stripSignature(std::string_view text);

}  // namespace velmora
