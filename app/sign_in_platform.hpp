#pragma once

#include <cstdint>
#include <string>

namespace velmora::app {

// What a sign-in in the browser needs from the computer it runs on: the one-shot loopback
// listener, the system browser and the window's state. The desktop program and the terminal each
// give one.
class SignInPlatform {
 public:
  virtual ~SignInPlatform() = default;
  // Listens on 127.0.0.1 and returns the port.
  virtual std::uint16_t startListener() = 0;
  // The authorization code of the redirect with this state; throws velmora::Error with the
  // listener's text ("TimedOut", "ProviderReportedError(\"access_denied\")", ...).
  virtual std::string waitForCode(const std::string& state, std::uint64_t timeoutSeconds) = 0;
  virtual void openBrowser(const std::string& address) = 0;
  // Returns once the person is back at the program (at most three minutes).
  virtual void waitForForeground() = 0;
  virtual bool visible() const = 0;
  virtual bool online() const = 0;
};

}  // namespace velmora::app
