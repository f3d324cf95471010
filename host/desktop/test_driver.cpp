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
  if (!file) throw Error(std::string("Could not read the test driver ") + scriptPath + ".");
  TestDriverSetup setup{std::string(std::istreambuf_iterator<char>(file), {}), std::nullopt};
  if (const char* screenshot = std::getenv("VELMORA_TEST_SCREENSHOT")) {
    setup.screenshot = screenshot;
  }
  return setup;
}

TestDriver::TestDriver(TestDriverSetup setup) : setup_(std::move(setup)) {}

app::Command TestDriver::finishCommand() {
  return {"test_finish", {}, [this](const Json& args) {
            ok_ = app::args::boolean(args, "ok");
            message_ = app::args::string(args, "message");
            g_idle_add(&TestDriver::finish, this);
            return app::CommandResult{};
          }};
}

void TestDriver::attach(GtkApplication* application, const MainWindow& window) {
  application_ = application;
  window_ = window;
  const char* pageOnly[] = {"velmora://app/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(setup_.script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, pageOnly, nullptr);
  webkit_user_content_manager_add_script(window.content, script);
  webkit_user_script_unref(script);
}

gboolean TestDriver::finish(gpointer data) {
  auto& driver = *static_cast<TestDriver*>(data);
  const Json report = {{"ok", driver.ok_},
                       {"message", driver.message_},
                       {"title", gtk_window_get_title(driver.window_.window)},
                       {"width", gtk_widget_get_width(GTK_WIDGET(driver.window_.window))},
                       {"height", gtk_widget_get_height(GTK_WIDGET(driver.window_.window))}};
  std::cout << app::events::serialize(report) << std::endl;
  driver.exitStatus_ = driver.ok_ ? 0 : 1;
  if (driver.setup_.screenshot) {
    webkit_web_view_get_snapshot(driver.window_.view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, &TestDriver::saveScreenshot,
                                 &driver);
  } else {
    g_application_quit(G_APPLICATION(driver.application_));
  }
  return G_SOURCE_REMOVE;
}

void TestDriver::saveScreenshot(GObject* view, GAsyncResult* result, gpointer self) {
  auto& driver = *static_cast<TestDriver*>(self);
  GError* error = nullptr;
  GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (texture == nullptr || !gdk_texture_save_to_png(texture, driver.setup_.screenshot->c_str())) {
    std::cerr << "velmora: the screenshot failed: " << (error ? error->message : "not saved")
              << '\n';
    driver.exitStatus_ = 1;
  }
  if (error != nullptr) g_error_free(error);
  if (texture != nullptr) g_object_unref(texture);
  g_application_quit(G_APPLICATION(driver.application_));
}

}  // namespace velmora::host::desktop
