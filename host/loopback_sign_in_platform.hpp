#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/gmail_connection.hpp"
#include "host/oauth_loopback.hpp"

namespace velmora::host {

// The sign-in's side on this computer: the host's one pending loopback listener and a way to
// open the authorization address. There is no window to wait for: the person comes back to the
// program the moment the redirect arrives (the terminal), so the foreground wait returns at
// once and the program counts as visible and online.
class LoopbackSignInPlatform final : public app::SignInPlatform {
 public:
  LoopbackSignInPlatform(std::shared_ptr<PendingOAuthListener> listener,
                         std::function<void(const std::string&)> openBrowser);

  std::uint16_t startListener() override { return listener_->start(); }
  std::string waitForCode(const std::string& state, std::uint64_t timeoutSeconds) override {
    return listener_->wait(state, timeoutSeconds);
  }
  void openBrowser(const std::string& address) override { openBrowser_(address); }
  void waitForForeground() override {}
  bool visible() const override { return true; }
  bool online() const override { return true; }

 private:
  std::shared_ptr<PendingOAuthListener> listener_;
  std::function<void(const std::string&)> openBrowser_;
};

}  // namespace velmora::host
