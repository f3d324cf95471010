#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "app/command_table.hpp"
#include "host/desktop/main_window.hpp"

namespace velmora::host::desktop {

// What the window tests ask for through the environment: VELMORA_TEST_DRIVER names a script
// run in the page once it has loaded (it clicks and types like a person would), and
// VELMORA_TEST_SCREENSHOT a PNG file for the window's content at the end. Without the first
// nothing of this exists in the program.
struct TestDriverSetup {
  std::string script;
  std::optional<std::filesystem::path> screenshot;
};

// Nothing when VELMORA_TEST_DRIVER is unset; throws velmora::Error when its file cannot be read.
std::optional<TestDriverSetup> testDriverFromEnvironment();

// Runs the script in the window and ends the program when the script calls
// test_finish {ok, message}: it prints one JSON line (ok, message, the window's title and
// size), saves the screenshot and quits with status 0 when ok, else 1.
class TestDriver {
 public:
  explicit TestDriver(TestDriverSetup setup);
  TestDriver(const TestDriver&) = delete;
  TestDriver& operator=(const TestDriver&) = delete;

  // The command the script reports through; add it to the window's command table.
  app::Command finishCommand();
  // test_click {x, y}: a press of the first mouse button at that point of the screen.
  app::Command clickCommand();
  // test_downloads: {ended}, how many downloads have finished (or failed) so far.
  app::Command downloadsCommand();
  // Main thread, before the main loop runs: the script goes into the page as it loads.
  void attachToPage(const PageView& page);
  // Main thread, once the window exists.
  void attach(GtkApplication* application, const MainWindow& window);
  int exitStatus() const { return exitStatus_; }

 private:
  static gboolean finish(gpointer data);
  static void downloadStarted(WebKitNetworkSession* session, WebKitDownload* download,
                              gpointer self);
  static void downloadEnded(WebKitDownload* download, gpointer self);
  static bool saveScreenshot(GtkWindow* window, const std::filesystem::path& path);

  TestDriverSetup setup_;
  GtkApplication* application_ = nullptr;
  MainWindow window_{};
  int exitStatus_ = 1;
  bool ok_ = false;
  std::atomic<int> endedDownloads_ = 0;
  std::string message_;
};

}  // namespace velmora::host::desktop
