#pragma once

#include <string>
#include <string_view>

namespace velmora::host {

// The link opener's scope: addresses beginning with "mailto:", "tel:", "http://" or
// "https://" (case as written).
bool isAllowedExternalUrl(std::string_view url);

// Hands the address to the desktop's default handler for its scheme (the default browser, the
// default mail program) through GIO and returns once it is handed over. Throws velmora::Error
// "Not allowed to open url <url>" outside the scope, or "could not open <url>: <reason>".
void openExternal(const std::string& url);

}  // namespace velmora::host
