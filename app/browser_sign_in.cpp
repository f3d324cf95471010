/*
 * Runs one OAuth sign-in in the browser and keeps, marks or forgets sign-ins in the secret store.
 * The sign-in goes PKCE secrets, loopback redirect, authorization page, code, pause, exchange, and
 * turns failures into sentences for the person.
 */
#include "app/browser_sign_in.hpp"

#include <thread>

#include "base/error.hpp"

namespace velmora::app {
namespace {

// Pause after the app is back in front, before the code is exchanged; a given sleep function takes
// its place.
constexpr auto kPauseAfterReturn = std::chrono::milliseconds(600);

std::string waitForCode(const BrowserSignIn& signIn, const std::string& state) {
  // Only the error text can be checked. A reported access_denied becomes the declined sentence
  // naming the mailbox, any text containing TimedOut becomes the timeout sentence, and everything
  // else becomes the generic one.
  try {
    return signIn.platform.waitForCode(state, signIn.timeoutSeconds);
  } catch (const std::exception& error) {
    const std::string text = error.what();
    if (text.find("ProviderReportedError(\"access_denied\")") != std::string::npos) {
      throw Error("You declined access, so " + signIn.mailbox + " was not connected.");
    }
    if (text.find("TimedOut") != std::string::npos) {
      throw Error("Sign-in timed out. Please try again.");
    }
    throw Error("Sign-in did not complete. Please try again.");
  }
}

}  // namespace

StoredSignIn signInInBrowser(const BrowserSignIn& signIn) {
  SignInPlatform& platform = signIn.platform;
  const PkceSecrets secrets = makePkceSecrets();
  const std::string redirectUri =
      "http://127.0.0.1:" + std::to_string(platform.startListener()) + "/callback";
  platform.openBrowser(signIn.authorizationAddress(redirectUri, secrets));
  const std::string code = waitForCode(signIn, secrets.state);
  platform.waitForForeground();
  if (signIn.sleep) {
    signIn.sleep(kPauseAfterReturn);
  } else {
    std::this_thread::sleep_for(kPauseAfterReturn);
  }
  try {
    return signIn.exchange(code, secrets.verifier, redirectUri);
  } catch (const std::exception& error) {
    const std::string text = error.what();
    // rfind at position 0 is a prefix test, so only "Could not reach" errors get the window's
    // visibility and online state appended; other exchange errors are rethrown unchanged.
    if (text.rfind("Could not reach", 0) != 0) throw;
    throw Error(text + " [app " + (platform.visible() ? "visible" : "hidden") +
                ", online=" + (platform.online() ? "true" : "false") + "]");
  }
}

void storeSignIn(SecretAccess* secrets, const char* name, const StoredSignIn& signIn) {
  try {
    // Thrown inside the try so a missing store gets the same prefixed sentence as a failed write.
    if (!secrets) throw Error("there is no secret store on this computer");
    secrets->write(name, Json(signIn).dump());
  } catch (const std::exception& error) {
    throw Error(std::string("Signed in, but the sign-in could not be saved on this device: ") +
                error.what());
  }
}

std::optional<StoredSignIn> loadStoredSignIn(SecretAccess& secrets, const char* name) {
  try {
    const std::optional<std::string> stored = secrets.read(name);
    return stored ? parseStoredSignIn(*stored) : std::nullopt;
  } catch (const std::exception&) {
    // A failed read or an invalid stored value both count as no stored sign-in.
    return std::nullopt;
  }
}

bool storeRefusedSignIn(SecretAccess& secrets, const char* name, StoredSignIn signIn) {
  // The flag is set on the by-value copy, so the caller's sign-in is untouched.
  signIn.needsSignIn = true;
  try {
    secrets.write(name, Json(signIn).dump());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void forgetSignIn(SecretAccess* secrets, const char* name) {
  if (!secrets) return;
  try {
    secrets->remove(name);
  } catch (const std::exception&) {
    // Nothing more can be done here; the app forgets the sign-in all the same.
  }
}

}  // namespace velmora::app
