/*
 * Builds the page's web view and, later, the window around it. startPageView makes a fresh context
 * with the page scheme, an ephemeral network session and restricted settings, attaches the
 * navigation rule and starts the load before the application exists. createMainWindow then puts
 * that view into an application window and hands the view's reference to it.
 */
#include "host/desktop/main_window.hpp"

#include "host/app_identity.hpp"
#include "host/desktop/asset_scheme.hpp"
#include "host/desktop/navigation_policy.hpp"
#include "host/desktop/page_address.hpp"

namespace velmora::host::desktop {
namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 760;

// Turns off developer tools, file-URL access, modal dialogs, script-opened windows, the page
// cache, WebGL, Web Audio, media and swipe navigation.
WebKitSettings* pageSettings() {
  return webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "allow-modal-dialogs", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "enable-page-cache", FALSE,
      "enable-webgl", FALSE, "enable-webaudio", FALSE, "enable-media", FALSE,
      "enable-back-forward-navigation-gestures", FALSE,
      // Drawn without GPU compositing: a text page scrolls well enough on the CPU, and the web
      // process then holds no GL buffers.
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
}

}  // namespace

PageView startPageView() {
  WebKitWebContext* context = webkit_web_context_new();
  // Nothing to keep between pages: the page's files are built in.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerPageScheme(context);
  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = pageSettings();

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "network-session", session, "user-content-manager",
                                            content, "settings", settings, nullptr));
  // The view starts floating; sinking it gives the returned PageView a real reference, which
  // createMainWindow drops.
  g_object_ref_sink(view);
  // The view keeps what it was built with, so the references made here are dropped.
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(session);
  g_object_unref(context);

  // Connected before the first load, so even the start address passes through the rule.
  keepNavigationInThePage(view);
  webkit_web_view_load_uri(view, kStartAddress);
  return {view, content};
}

MainWindow createMainWindow(GtkApplication* application, PageView page) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_window_set_icon_name(GTK_WINDOW(window), "velmora");
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(page.view));
  g_object_unref(page.view);  // the window holds it now
  return {GTK_WINDOW(window), page.view, page.content};
}

}  // namespace velmora::host::desktop
