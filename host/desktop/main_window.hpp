#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace velmora::host::desktop {

// The page from the embedded files in its own view: one web process, no network or file origin,
// no developer extras. Owned here until the window takes it.
struct PageView {
  WebKitWebView* view;
  WebKitUserContentManager* content;  // owned by the view
};

struct MainWindow {
  GtkWindow* window;
  WebKitWebView* view;
  WebKitUserContentManager* content;  // owned by the view
};

// Starts loading the page at once, before the rest of the program is put together, so that
// WebKit's processes start meanwhile. Nothing of the page runs before the main loop does: attach
// the bridge (and a test script) before it.
PageView startPageView();

// The one window, "Velmora", 1,100 by 760, around the page; shown by the caller.
MainWindow createMainWindow(GtkApplication* application, PageView page);

}  // namespace velmora::host::desktop
