#pragma once

#include <webkit/webkit.h>

namespace velmora::host::desktop {

// Serves the embedded page under velmora://app/ with its content type and the content
// security policy, and makes the scheme a secure origin so modules load from it. Nothing else
// of the scheme exists, and the window has no network or file origin at all.
void registerPageScheme(WebKitWebContext* context);

}  // namespace velmora::host::desktop
