#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Makes an English reply complete: a greeting ("Hi <first name>,") in front when it has none
// and "Best regards," after it when it does not close. Text that does not look like English is
// only trimmed. context (the e-mail's subject and body) helps judge short replies.
std::string finishReplyBody(std::string_view text, const std::optional<std::string>& senderName,
                            std::string_view context);

}  // namespace velmora
