#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "host/desktop/page_bridge.hpp"

namespace velmora::host::desktop {

struct MainWindow {
  GtkWindow* window;
  WebKitWebView* view;
  WebKitUserContentManager* content;  // owned by the view
};

// The one window: "Velmora", 1,100 by 760, holding the page from the embedded files with the
// bridge attached. One web process, no network or file origin, no developer extras.
MainWindow createMainWindow(GtkApplication* application, PageBridge& bridge);

}  // namespace velmora::host::desktop
