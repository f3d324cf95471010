#pragma once

#include <string>
#include <string_view>

namespace velmora {

// An address header's value as it must go out (RFC 5322 and RFC 2047: display names quoted
// where they hold specials, non-ASCII names as encoded words), from the decoded text a mail
// API shows. There a display name may hold a comma: "Müller, Zoë <zoe2@example.de>" is one
// mailbox, and only a comma after an address ends one. Control bytes (but TAB) become spaces.
std::string addressHeaderFromDecoded(std::string_view decoded);

}  // namespace velmora
