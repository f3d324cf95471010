#include "host/desktop/desktop_app.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/app_commands.hpp"
#include "app/app_shell.hpp"
#include "app/event_feed.hpp"
#include "base/error.hpp"
#include "base/file_preference_store.hpp"
#include "host/app_identity.hpp"
#include "host/app_secret_access.hpp"
#include "host/desktop/main_window.hpp"
#include "host/desktop/page_bridge.hpp"
#include "host/desktop/test_driver.hpp"
#include "host/desktop/window_sign_in_platform.hpp"
#include "host/libsecret_secret_store.hpp"
#include "host/oauth_loopback.hpp"
#include "mail/gmail/google_services.hpp"
#include "mail/outlook/microsoft_services.hpp"
#include "net/curl_http_client.hpp"

namespace velmora::host::desktop {
namespace {

app::AppShellOptions shellOptions(std::shared_ptr<SecretStore> secrets,
                                  std::shared_ptr<app::SignInPlatform> signIn) {
  app::AppShellOptions options;
  options.preferences = std::make_shared<FilePreferenceStore>(defaultPreferenceFile());
  options.secrets = std::make_shared<AppSecretAccess>(std::move(secrets));
  options.http = std::make_shared<net::CurlHttpClient>();
  options.googleServices = loadGoogleServices(defaultGoogleServicesFile(), processEnvironment);
  options.microsoftServices =
      loadMicrosoftServices(defaultMicrosoftServicesFile(), processEnvironment);
  options.signInPlatform = std::move(signIn);
  return options;
}

// How long the window waits for the page's first state before it shows anyway (a page that
// never asks still gets a window).
constexpr guint kLongestWaitForPageMs = 3000;

// Everything behind the window, in the order it is put together: the link opener (with the
// window's navigation rule, set up with the page), the outbound request path (the shell's),
// the empty sign-in listener (the window's own sign-in's), then the app.
struct DesktopHost {
  DesktopHost(std::optional<TestDriverSetup> testSetup, PageView startedPage)
      : page(startedPage),
        shell(shellOptions(secrets, signIn)),
        feed(shell),
        commands(app::appCommands(shell)) {
    if (testSetup) {
      testDriver.emplace(std::move(*testSetup));
      commands.add(testDriver->finishCommand());
      commands.add(testDriver->clickCommand());
      commands.add(testDriver->downloadsCommand());
      testDriver->attachToPage(page);
    }
    bridge.attach(page.content, page.view);
  }

  PageView page;
  std::shared_ptr<PendingOAuthListener> listener = std::make_shared<PendingOAuthListener>();
  std::shared_ptr<WindowSignInPlatform> signIn = std::make_shared<WindowSignInPlatform>(listener);
  std::shared_ptr<SecretStore> secrets = std::make_shared<LibsecretSecretStore>();
  app::AppShell shell;
  app::EventFeed feed;
  app::CommandTable commands;
  std::optional<TestDriver> testDriver;
  PageBridge bridge{commands, feed};
};

gboolean presentWindow(gpointer window) {
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present(GTK_WINDOW(window));
  return G_SOURCE_REMOVE;
}

void activate(GtkApplication* application, gpointer data) {
  auto& host = *static_cast<DesktopHost*>(data);
  // A second activation of this process (none is expected, the program is not unique) shows
  // the window it already has.
  if (GtkWindow* open = gtk_application_get_active_window(application)) {
    gtk_window_present(open);
    return;
  }
  const MainWindow window = createMainWindow(application, host.page);
  host.signIn->setWindow(window.window);
  if (host.testDriver) host.testDriver->attach(application, window);
  // Shown with its first content rather than blank: once the page has its state to draw, or
  // after a while if it never asks.
  host.bridge.whenFirstStateSent([window = window.window] { presentWindow(window); });
  g_timeout_add_full(G_PRIORITY_DEFAULT, kLongestWaitForPageMs, &presentWindow,
                     g_object_ref(window.window), g_object_unref);
}

}  // namespace

int runDesktop() {
  std::optional<TestDriverSetup> testSetup;
  try {
    testSetup = testDriverFromEnvironment();
  } catch (const Error& error) {
    std::cerr << "velmora: " << error.what() << '\n';
    return 1;
  }
  // One window of text needs no GPU: drawing it on the CPU, with GDK's OpenGL left off, keeps a
  // GL driver (and, without a GPU, its software renderer) out of the process and its start. A
  // GSK_RENDERER or GDK_DEBUG the person set still wins.
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_setenv("GDK_DEBUG", "gl-disable", FALSE);
  if (!gtk_init_check()) {
    std::cerr << "velmora: cannot open a display; start Velmora in a desktop session, or use "
                 "velmora-cli serve (the page in your browser).\n";
    return 1;
  }
  // WebKit's network and web processes start while the rest is put together.
  const PageView page = startPageView();
  std::unique_ptr<DesktopHost> host;
  try {
    host = std::make_unique<DesktopHost>(std::move(testSetup), page);
  } catch (const Error& error) {
    std::cerr << "velmora: " << error.what() << '\n';  // no home folder for the settings
    g_object_unref(page.view);
    return 1;
  }
  GtkApplication* application = gtk_application_new(kAppIdentifier, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(activate), host.get());
  int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  g_object_unref(application);
  if (host->testDriver) status = host->testDriver->exitStatus();
  if (host->bridge.busy()) {
    // A sign-in wait or a command still runs; the window is gone, so nothing waits for it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace velmora::host::desktop
