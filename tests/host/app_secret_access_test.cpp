// The app's credential helpers (app/secret_access.hpp) over the real Secret Service, through
// the host's AppSecretAccess.
#include "host/app_secret_access.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.hpp"
#include "host/in_memory_secret_store.hpp"
#include "host/libsecret_secret_store.hpp"
#include "keyring.hpp"

namespace velmora::host {
namespace {

using ::testing::StartsWith;

// Returns the message of the Error that operation throws, or "" when it throws nothing; other
// exception types escape and fail the test.
std::string errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Error& error) {
    return error.what();
  }
  return "";
}

class AppSecretAccessTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::requireTestSession(); }

  // The store is the session's real Secret Service keyring, reached only through AppSecretAccess.
  std::shared_ptr<LibsecretSecretStore> store = std::make_shared<LibsecretSecretStore>();
  AppSecretAccess secrets{store};
};

TEST_F(AppSecretAccessTest, LoadCredentialTrimsAndTreatsEmptyAsNone) {
  EXPECT_EQ(app::loadCredential(secrets, app::kApiKeySlot), std::nullopt);
  secrets.write("openai.apikey", " abc ");
  EXPECT_EQ(app::loadCredential(secrets, app::kApiKeySlot), "abc");
  // Writing "" stores an item whose value is empty, and read returns "" rather than nothing, yet
  // loadCredential counts it as no credential.
  secrets.write("openai.apikey", "");
  EXPECT_EQ(secrets.read("openai.apikey"), "");
  EXPECT_EQ(app::loadCredential(secrets, app::kApiKeySlot), std::nullopt);
}

TEST_F(AppSecretAccessTest, SaveAndForgetCredential) {
  app::saveCredential(secrets, app::kAccessCodeSlot, "  code-1  ");
  EXPECT_EQ(test_support::itemsNamed("managed.accesscode").at(0).value, "code-1");
  // Text that is blank after trimming is refused with the slot's own wording, and the keyring gets
  // no item under that name.
  EXPECT_EQ(errorOf([&] { app::saveCredential(secrets, app::kApiKeySlot, "   "); }),
            "The API key is empty.");
  EXPECT_TRUE(test_support::itemsNamed("openai.apikey").empty());
  app::forgetCredential(secrets, app::kAccessCodeSlot);
  EXPECT_TRUE(test_support::itemsNamed("managed.accesscode").empty());
}

TEST_F(AppSecretAccessTest, HostRulesAndTextsReachTheApp) {
  EXPECT_EQ(errorOf([&] { secrets.write("OpenAI", "v"); }), "invalid secret name");
  // 1281 characters is one over the 1280-character limit quoted in the error.
  EXPECT_EQ(errorOf([&] { secrets.write("openai.apikey", std::string(1281, 'x')); }),
            "secure storage error: Attribute 'password' is longer than platform limit of 1280 "
            "chars");
}

TEST_F(AppSecretAccessTest, LockedKeyringFailsSavesAndCountsAsNoCredential) {
  app::saveCredential(secrets, app::kApiKeySlot, "sk-before-lock");
  // Once the collection is locked, loading gives nullopt instead of throwing, saving throws, and
  // forgetting stays silent.
  test_support::lockCollection("default");
  EXPECT_EQ(app::loadCredential(secrets, app::kApiKeySlot), std::nullopt);
  const std::string error =
      errorOf([&] { app::saveCredential(secrets, app::kApiKeySlot, "sk-after-lock"); });
  EXPECT_THAT(error, StartsWith("secure storage error: Couldn't access platform secure storage: "));
  // The storage error must not echo the credential, so no text starting with "sk-" may appear in
  // it.
  EXPECT_TRUE(error.find("sk-") == std::string::npos) << "a value was shown";
  EXPECT_NO_THROW(app::forgetCredential(secrets, app::kApiKeySlot));
}

}  // namespace
}  // namespace velmora::host
