#pragma once

#include <string>
#include <string_view>

#include "mail/model/mail_query.hpp"

namespace velmora {

// A value as one search term: double quotes removed, trimmed, and quoted again when it holds
// white space or one of ( ) { }.
std::string gmailTerm(std::string_view value);

// The query in Gmail's search syntax; needsReply and limit are not part of it.
std::string toGmailSearch(const MailQuery& query);

}  // namespace velmora
