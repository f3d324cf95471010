#include "host/desktop/window_sign_in_platform.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace velmora::host::desktop {
namespace {

using namespace std::chrono_literals;

// A real window on the test's display; the waits run on a worker thread while the test's
// thread runs the main loop, as in the program.
class WindowSignInPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    // A failure here fails the case; in SetUpTestSuite it would only skip it.
    ASSERT_TRUE(gtk_init_check()) << "no display";
    window = GTK_WINDOW(gtk_window_new());
    g_object_ref_sink(window);
    platform.setWindow(window);
  }
  void TearDown() override {
    if (!closed) gtk_window_destroy(window);
    g_object_unref(window);
  }

  // Runs the main loop until the condition holds or the limit passes.
  static bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < end) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(5ms);
    }
    return condition();
  }

  // Asks from a worker thread, as the sign-in does, while this thread runs the main loop.
  bool askFromWorker(const std::function<bool()>& question) {
    std::atomic<bool> answered = false;
    bool answer = false;
    std::jthread worker([&] {
      answer = question();
      answered = true;
    });
    EXPECT_TRUE(runUntil([&] { return answered.load(); }, 5s)) << "no answer";
    worker.join();
    return answer;
  }

  // Starts the foreground wait on a worker and says when it has returned.
  std::jthread waitInBackground(std::atomic<bool>& returned) {
    return std::jthread([this, &returned] {
      platform.waitForForeground();
      returned = true;
    });
  }

  GtkWindow* window = nullptr;
  bool closed = false;
  WindowSignInPlatform platform{std::make_shared<PendingOAuthListener>(), 2s};
};

TEST_F(WindowSignInPlatformTest, AWindowOnScreenIsVisibleAndTheWaitReturnsAtOnce) {
  gtk_window_present(window);
  ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5s));

  EXPECT_TRUE(askFromWorker([&] { return platform.visible(); }));
  std::atomic<bool> returned = false;
  std::jthread waiter = waitInBackground(returned);
  EXPECT_TRUE(runUntil([&] { return returned.load(); }, 5s));
}

TEST_F(WindowSignInPlatformTest, AHiddenWindowIsWaitedForUntilItComesBack) {
  EXPECT_FALSE(askFromWorker([&] { return platform.visible(); }));

  std::atomic<bool> returned = false;
  std::jthread waiter = waitInBackground(returned);
  EXPECT_FALSE(runUntil([&] { return returned.load(); }, 500ms)) << "returned while hidden";
  gtk_window_present(window);
  EXPECT_TRUE(runUntil([&] { return returned.load(); }, 5s)) << "kept waiting once shown";
}

TEST_F(WindowSignInPlatformTest, TheWaitEndsAtItsCapOrWhenTheWindowCloses) {
  std::atomic<bool> returned = false;
  {
    std::jthread waiter = waitInBackground(returned);
    EXPECT_FALSE(runUntil([&] { return returned.load(); }, 1s));
    EXPECT_TRUE(runUntil([&] { return returned.load(); }, 5s)) << "waited past the cap";
  }

  returned = false;
  std::jthread waiter = waitInBackground(returned);
  EXPECT_FALSE(runUntil([&] { return returned.load(); }, 300ms));
  gtk_window_destroy(window);
  closed = true;
  EXPECT_TRUE(runUntil([&] { return returned.load(); }, 5s)) << "waited for a closed window";
}

}  // namespace
}  // namespace velmora::host::desktop
