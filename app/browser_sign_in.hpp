#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/secret_access.hpp"
#include "app/sign_in_platform.hpp"
#include "base/error.hpp"
#include "mail/oauth/pkce.hpp"
#include "mail/oauth/stored_sign_in.hpp"
#include "mail/oauth/token_endpoint.hpp"
#include "net/http_client.hpp"

namespace velmora::app {

// What connecting an account with a service's sign-in needs (GoogleServices, MicrosoftServices).
template <typename Services>
struct SignInOptions {
  Services services;
  std::shared_ptr<net::HttpClient> http;
  std::shared_ptr<SignInPlatform> platform;
  std::shared_ptr<SecretAccess> secrets;  // none: this computer has no secret store
  // Waits of the sign-in (the pause after coming back, between retries); tests record them.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// One OAuth sign-in in the person's browser, the same for every service: PKCE, the loopback
// listener, the authorization address, the redirect, a pause once the person is back, and the
// service's exchange of the code.
struct BrowserSignIn {
  SignInPlatform& platform;
  std::uint64_t timeoutSeconds;
  std::string mailbox;  // "Gmail", "Outlook": the sentence for a declined sign-in names it
  std::function<std::string(const std::string& redirectUri, const PkceSecrets& secrets)>
      authorizationAddress;
  std::function<StoredSignIn(const std::string& code, const std::string& verifier,
                             const std::string& redirectUri)>
      exchange;
  // Waits (the pause after coming back); none: the real clock's.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Runs it. Throws velmora::Error with one sentence for the person: "You declined access, so
// <mailbox> was not connected.", "Sign-in timed out. Please try again.", "Sign-in did not
// complete. Please try again.", the exchange's own sentences, and an unreachable service's "Could
// not reach ..." with the window's state added. Stores nothing.
StoredSignIn signInInBrowser(const BrowserSignIn& signIn);

// Keeps the sign-in under the secret's name. Throws velmora::Error "Signed in, but the sign-in
// could not be saved on this device: ..." when there is no secret store or it fails.
void storeSignIn(SecretAccess* secrets, const char* name, const StoredSignIn& signIn);

// The whole sign-in with a service (its authorization address and its exchange of the code) and
// the sign-in kept under `secret`; without the service's client id it is not offered. `check`,
// when given, tries the new sign-in before it is kept (and may update it). Throws velmora::Error
// with one sentence for the person; nothing is stored unless everything succeeded.
template <typename Services>
StoredSignIn connectAndStore(
    const SignInOptions<Services>& options, const std::string& mailbox, const char* secret,
    std::string (*authorizationAddress)(const Services&, const std::string&, const PkceSecrets&),
    StoredSignIn (*exchange)(const CodeExchange<Services>&),
    const std::function<void(StoredSignIn&)>& check = {}) {
  if (options.services.clientId.empty()) {
    throw Error(mailbox + " sign-in is not set up on this computer yet.");
  }
  StoredSignIn signIn = signInInBrowser(
      {*options.platform, options.services.signInTimeoutSeconds, mailbox,
       [&](const std::string& redirectUri, const PkceSecrets& secrets) {
         return authorizationAddress(options.services, redirectUri, secrets);
       },
       [&](const std::string& code, const std::string& verifier, const std::string& redirectUri) {
         return exchange(
             {options.http, options.services, code, verifier, redirectUri, options.sleep});
       },
       options.sleep});
  if (check) check(signIn);
  storeSignIn(options.secrets.get(), secret, signIn);
  return signIn;
}

// The stored sign-in, or nothing (also when it cannot be read or is not valid).
std::optional<StoredSignIn> loadStoredSignIn(SecretAccess& secrets, const char* name);
// Keeps the sign-in marked as refused, so every front end says so; false when it could not be
// stored (the running program knows all the same).
bool storeRefusedSignIn(SecretAccess& secrets, const char* name, StoredSignIn signIn);
// Forgets the stored sign-in; never fails.
void forgetSignIn(SecretAccess* secrets, const char* name);

}  // namespace velmora::app
