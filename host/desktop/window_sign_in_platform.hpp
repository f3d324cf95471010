#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/gmail_connection.hpp"
#include "host/oauth_loopback.hpp"

namespace velmora::host::desktop {

// The sign-in's side in the window: the host's one pending listener (the same one the page's
// host commands use), the default browser through the link opener, and the window's state.
// Called from a worker thread (never the main thread, which the waits would block); whatever
// touches GTK runs on the main thread.
class WindowSignInPlatform final : public app::SignInPlatform {
 public:
  explicit WindowSignInPlatform(std::shared_ptr<PendingOAuthListener> listener,
                                std::chrono::milliseconds foregroundCap = std::chrono::minutes(3));

  // Main thread, once the window exists. Without a window (not yet, or closed) the program
  // counts as hidden and there is nothing to wait for.
  void setWindow(GtkWindow* window);

  std::uint16_t startListener() override { return listener_->start(); }
  std::string waitForCode(const std::string& state, std::uint64_t timeoutSeconds) override {
    return listener_->wait(state, timeoutSeconds);
  }
  void openBrowser(const std::string& address) override;
  // Returns at once when the window is on screen; otherwise at the first of: it comes on
  // screen, it gets the focus, the cap passes, it is closed.
  void waitForForeground() override;
  bool visible() const override;
  bool online() const override;

 private:
  std::shared_ptr<PendingOAuthListener> listener_;
  std::chrono::milliseconds foregroundCap_;
  GtkWindow* window_ = nullptr;  // main thread only
};

}  // namespace velmora::host::desktop
