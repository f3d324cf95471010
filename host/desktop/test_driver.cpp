/*
 * Drives the program from a test script named by VELMORA_TEST_DRIVER. The script is injected into
 * the page's top frame and talks through three added commands: test_click presses the mouse
 * through xdotool, test_downloads reports finished downloads, and test_finish records the result.
 * On the main thread, finish prints a report, optionally saves a screenshot and quits. attach must
 * have stored the window and application before the script finishes.
 */
#include "host/desktop/test_driver.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/command_args.hpp"
#include "app/events.hpp"
#include "base/error.hpp"

namespace velmora::host::desktop {

std::optional<TestDriverSetup> testDriverFromEnvironment() {
  const char* scriptPath = std::getenv("VELMORA_TEST_DRIVER");
  if (scriptPath == nullptr) return std::nullopt;
  std::ifstream file(scriptPath, std::ios::binary);
  // A named but unreadable script is an Error, which runDesktop reports before exiting with 1.
  if (!file) throw Error(std::string("Could not read the test driver ") + scriptPath + ".");
  TestDriverSetup setup{std::string(std::istreambuf_iterator<char>(file), {}), std::nullopt};
  if (const char* screenshot = std::getenv("VELMORA_TEST_SCREENSHOT")) {
    setup.screenshot = screenshot;
  }
  return setup;
}

TestDriver::TestDriver(TestDriverSetup setup) : setup_(std::move(setup)) {}

app::Command TestDriver::finishCommand() {
  // Runs on the bridge's worker thread, so it only stores the result and leaves the report and
  // quitting to finish on the main thread.
  return {"test_finish", {}, [this](const Json& args) {
            ok_ = app::args::boolean(args, "ok");
            message_ = app::args::string(args, "message");
            g_idle_add(&TestDriver::finish, this);
            return app::CommandResult{};
          }};
}

app::Command TestDriver::clickCommand() {
  return {"test_click", {}, [](const Json& args) {
            // A real press through the X server: the page sees a trusted click, with the user
            // activation that a script's click() lacks.
            const std::string x = std::to_string(app::args::integer(args, "x"));
            const std::string y = std::to_string(app::args::integer(args, "y"));
            const char* argv[] = {"xdotool", "mousemove", "--sync", x.c_str(),
                                  y.c_str(), "click",     "1",      nullptr};
            GError* error = nullptr;
            // Spawned without waiting, so the command answers before the click happens; only a
            // failure to start xdotool is an error.
            if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                               nullptr, nullptr, nullptr, &error)) {
              const std::string message = error->message;
              g_error_free(error);
              throw Error("Could not run xdotool: " + message);
            }
            return app::CommandResult{};
          }};
}

void TestDriver::attachToPage(const PageView& page) {
  // The script is injected only into pages of the page's own origin.
  const char* pageOnly[] = {"velmora://app/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(setup_.script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, pageOnly, nullptr);
  webkit_user_content_manager_add_script(page.content, script);
  webkit_user_script_unref(script);
  // Downloads start on the view's network session, so this counts the page data the navigation
  // rule saves.
  g_signal_connect(webkit_web_view_get_network_session(page.view), "download-started",
                   G_CALLBACK(&TestDriver::downloadStarted), this);
}

void TestDriver::attach(GtkApplication* application, const MainWindow& window) {
  application_ = application;
  window_ = window;
}

// The script asks how many of its downloads have ended (test_downloads), so it can wait for
// their files before it reports.
void TestDriver::downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
  g_signal_connect(download, "finished", G_CALLBACK(&TestDriver::downloadEnded), self);
}

void TestDriver::downloadEnded(WebKitDownload*, gpointer self) {
  // Counted on the main thread and read by test_downloads on the worker, hence the atomic load.
  ++static_cast<TestDriver*>(self)->endedDownloads_;
}

app::Command TestDriver::downloadsCommand() {
  return {"test_downloads", {}, [this](const Json&) {
            return app::CommandResult{true, {{"ended", endedDownloads_.load()}}, ""};
          }};
}

gboolean TestDriver::finish(gpointer data) {
  auto& driver = *static_cast<TestDriver*>(data);
  const Json report = {{"ok", driver.ok_},
                       {"message", driver.message_},
                       {"title", gtk_window_get_title(driver.window_.window)},
                       {"width", gtk_widget_get_width(GTK_WIDGET(driver.window_.window))},
                       {"height", gtk_widget_get_height(GTK_WIDGET(driver.window_.window))}};
  std::cout << app::events::serialize(report) << std::endl;
  // runDesktop reads this after the main loop returns; a failed screenshot turns even a passing
  // run into 1.
  driver.exitStatus_ = driver.ok_ ? 0 : 1;
  if (driver.setup_.screenshot &&
      !saveScreenshot(driver.window_.window, *driver.setup_.screenshot)) {
    std::cerr << "velmora: the screenshot was not saved\n";
    driver.exitStatus_ = 1;
  }
  g_application_quit(G_APPLICATION(driver.application_));
  return G_SOURCE_REMOVE;
}

// What the window shows, drawn by its own renderer: WebKit's page snapshot repaints the page
// and leaves scrolled areas at their start, which is not what a person sees.
bool TestDriver::saveScreenshot(GtkWindow* window, const std::filesystem::path& path) {
  GtkWidget* widget = GTK_WIDGET(window);
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  // Draws the window as it is on screen, scroll positions included, at its current size.
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  g_object_unref(paintable);
  if (node == nullptr) return false;
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  GdkTexture* texture =
      gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, &bounds);
  gsk_render_node_unref(node);
  // A missing node or texture, or a failed PNG write, gives false, which finish reports.
  const bool saved = texture != nullptr && gdk_texture_save_to_png(texture, path.c_str());
  if (texture != nullptr) g_object_unref(texture);
  return saved;
}

}  // namespace velmora::host::desktop
