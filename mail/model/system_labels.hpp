#pragma once

#include <string_view>

namespace velmora {

// Labels the mail service keeps for itself (INBOX, UNREAD, CATEGORY_..., ...), exact upper
// case; they never count as the user's own labels.
bool isSystemLabel(std::string_view label);

}  // namespace velmora
