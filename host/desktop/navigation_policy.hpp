#pragma once

#include <webkit/webkit.h>

namespace velmora::host::desktop {

// The window shows the page's own origin and nothing else. A link to anywhere else, also one
// with target=_blank or in e-mail text, goes to the link opener (the desktop's default
// handler, within its scope); any other navigation away is refused. No second window opens.
void keepNavigationInThePage(WebKitWebView* view);

}  // namespace velmora::host::desktop
