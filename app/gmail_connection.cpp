#include "app/gmail_connection.hpp"

#include <thread>

#include "base/error.hpp"

namespace velmora::app {
namespace {

constexpr auto kPauseAfterReturn = std::chrono::milliseconds(600);
// Where a person removes a program's access to their Google account.
constexpr const char* kGooglePermissionsPage = "https://myaccount.google.com/permissions";

std::function<void(std::chrono::milliseconds)> sleeper(const GmailConnectionOptions& options) {
  if (options.sleep) return options.sleep;
  return [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
}

std::string waitForCode(SignInPlatform& platform, const std::string& state,
                        std::uint64_t timeoutSeconds) {
  try {
    return platform.waitForCode(state, timeoutSeconds);
  } catch (const std::exception& error) {
    const std::string text = error.what();
    if (text.find("ProviderReportedError(\"access_denied\")") != std::string::npos) {
      throw Error("You declined access, so Gmail was not connected.");
    }
    if (text.find("TimedOut") != std::string::npos) {
      throw Error("Sign-in timed out. Please try again.");
    }
    throw Error("Sign-in did not complete. Please try again.");
  }
}

}  // namespace

GoogleSignIn connectGmail(const GmailConnectionOptions& options) {
  if (options.services.clientId.empty()) {
    throw Error("Gmail sign-in is not set up on this computer yet.");
  }
  SignInPlatform& platform = *options.platform;
  const PkceSecrets secrets = makePkceSecrets();
  const std::string redirectUri =
      "http://127.0.0.1:" + std::to_string(platform.startListener()) + "/callback";
  platform.openBrowser(authorizationAddress(options.services, redirectUri, secrets));
  const std::string code =
      waitForCode(platform, secrets.state, options.services.signInTimeoutSeconds);
  platform.waitForForeground();
  const auto sleep = sleeper(options);
  sleep(kPauseAfterReturn);

  GoogleSignIn signIn;
  try {
    signIn =
        exchangeCode({options.http, options.services, code, secrets.verifier, redirectUri, sleep});
  } catch (const std::exception& error) {
    const std::string text = error.what();
    if (text.rfind("Could not reach", 0) != 0) throw;
    throw Error(text + " [app " + (platform.visible() ? "visible" : "hidden") +
                ", online=" + (platform.online() ? "true" : "false") + "]");
  }
  try {
    if (!options.secrets) throw Error("there is no secret store on this computer");
    options.secrets->write(kGoogleSignInSecret, Json(signIn).dump());
  } catch (const std::exception& error) {
    throw Error(std::string("Signed in, but the sign-in could not be saved on this device: ") +
                error.what());
  }
  return signIn;
}

std::optional<std::string> disconnectGmail(const GmailConnectionOptions& options,
                                           const GoogleSignIn& signIn) {
  const std::optional<std::string> failure =
      revokeRefreshToken(*options.http, options.services, signIn.refreshToken);
  if (options.secrets) {
    try {
      options.secrets->remove(kGoogleSignInSecret);
    } catch (const std::exception&) {
      // Nothing more can be done here; the app forgets the sign-in all the same.
    }
  }
  if (!failure) return std::nullopt;
  return "Revoking the sign-in at Google failed (" + *failure +
         "), so Google may still accept it: remove Velmora's access by hand at " +
         kGooglePermissionsPage + ".";
}

bool storeRefusedSignIn(SecretAccess& secrets, GoogleSignIn signIn) {
  signIn.needsSignIn = true;
  try {
    secrets.write(kGoogleSignInSecret, Json(signIn).dump());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<GoogleSignIn> loadGoogleSignIn(SecretAccess& secrets) {
  try {
    const std::optional<std::string> stored = secrets.read(kGoogleSignInSecret);
    return stored ? parseStoredSignIn(*stored) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace velmora::app
