#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/secret_access.hpp"
#include "mail/gmail/google_services.hpp"
#include "mail/gmail/google_sign_in.hpp"
#include "net/http_client.hpp"

namespace velmora::app {

// What the sign-in needs from the computer it runs on: the one-shot loopback listener, the
// system browser and the window's state. The desktop program and the terminal each give one.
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

struct GmailConnectionOptions {
  GoogleServices services;
  std::shared_ptr<net::HttpClient> http;
  std::shared_ptr<SignInPlatform> platform;
  std::shared_ptr<SecretAccess> secrets;  // none: this computer has no secret store
  // Waits of the sign-in (the pause after coming back, between retries); tests record them.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The whole sign-in: PKCE, the browser, the redirect, the code exchange, the profile, and the
// stored sign-in under "gmail.auth". Throws velmora::Error with one sentence for the person;
// nothing is stored unless everything succeeded.
GoogleSignIn connectGmail(const GmailConnectionOptions& options);
// Revokes the token at Google and forgets the stored sign-in, also when revoking fails; then
// returns the sentence that says so and how to revoke by hand. Never throws.
std::optional<std::string> disconnectGmail(const GmailConnectionOptions& options,
                                           const GoogleSignIn& signIn);
// The stored sign-in, or nothing (also when it cannot be read or is not valid).
std::optional<GoogleSignIn> loadGoogleSignIn(SecretAccess& secrets);
// Keeps the sign-in marked as refused by Google, so every front end says so; false when it
// could not be stored (the running program knows all the same).
bool storeRefusedSignIn(SecretAccess& secrets, GoogleSignIn signIn);

}  // namespace velmora::app
