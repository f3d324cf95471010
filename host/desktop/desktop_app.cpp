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
  options.signInPlatform = std::move(signIn);
  return options;
}

// Everything behind the window, in the order it is put together: the link opener (with the
// window's navigation rule, set up with the window), the outbound request path (the shell's),
// the empty sign-in listener (the window's own sign-in's), then the app.
struct DesktopHost {
  explicit DesktopHost(std::optional<TestDriverSetup> testSetup)
      : shell(shellOptions(secrets, signIn)), feed(shell), commands(app::appCommands(shell)) {
    if (testSetup) {
      testDriver.emplace(std::move(*testSetup));
      commands.add(testDriver->finishCommand());
      commands.add(testDriver->clickCommand());
      commands.add(testDriver->downloadsCommand());
    }
  }

  std::shared_ptr<PendingOAuthListener> listener = std::make_shared<PendingOAuthListener>();
  std::shared_ptr<WindowSignInPlatform> signIn = std::make_shared<WindowSignInPlatform>(listener);
  std::shared_ptr<SecretStore> secrets = std::make_shared<LibsecretSecretStore>();
  app::AppShell shell;
  app::EventFeed feed;
  app::CommandTable commands;
  std::optional<TestDriver> testDriver;
  PageBridge bridge{commands, feed};
};

void activate(GtkApplication* application, gpointer data) {
  auto& host = *static_cast<DesktopHost*>(data);
  // A second activation of this process (none is expected, the program is not unique) shows
  // the window it already has.
  if (GtkWindow* open = gtk_application_get_active_window(application)) {
    gtk_window_present(open);
    return;
  }
  const MainWindow window = createMainWindow(application, host.bridge);
  host.signIn->setWindow(window.window);
  if (host.testDriver) host.testDriver->attach(application, window);
  gtk_window_present(window.window);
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
  // One window of text needs no GPU: drawing it on the CPU keeps a GL driver (and, without a
  // GPU, its software renderer) out of the process. A GSK_RENDERER the person set still wins.
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  if (!gtk_init_check()) {
    std::cerr << "velmora: cannot open a display; start Velmora in a desktop session, or use "
                 "velmora-cli serve (the page in your browser).\n";
    return 1;
  }
  std::unique_ptr<DesktopHost> host;
  try {
    host = std::make_unique<DesktopHost>(std::move(testSetup));
  } catch (const Error& error) {
    std::cerr << "velmora: " << error.what() << '\n';  // no home folder for the settings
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
