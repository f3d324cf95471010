/*
 * Tests the credential helpers against InMemorySecretStore, whose failReads and failWrites make
 * later reads or writes fail with a given message. The tests check the slot names and trimming on
 * load and save. Blank text must count as no credential when loading and must be refused when
 * saving. A store failure must be swallowed by load and forget and passed on by save.
 */
#include "host/credentials.hpp"

#include <gtest/gtest.h>

#include "host/in_memory_secret_store.hpp"

namespace velmora::host {
namespace {

TEST(Credentials, Slots) {
  EXPECT_STREQ(kApiKeySlot.secret, "openai.apikey");
  EXPECT_STREQ(kApiKeySlot.what, "API key");
  EXPECT_STREQ(kAccessCodeSlot.secret, "managed.accesscode");
  EXPECT_STREQ(kAccessCodeSlot.what, "access code");
}

TEST(Credentials, LoadTrimsAndTreatsBlankAsNone) {
  InMemorySecretStore store;
  const SecretAccess secrets(store);
  EXPECT_EQ(loadCredential(secrets, kApiKeySlot), std::nullopt);
  store.write("openai.apikey", " abc ");
  EXPECT_EQ(loadCredential(secrets, kApiKeySlot), "abc");
  store.write("openai.apikey", "");
  EXPECT_EQ(loadCredential(secrets, kApiKeySlot), std::nullopt);
  store.write("openai.apikey", " \t\n ");
  EXPECT_EQ(loadCredential(secrets, kApiKeySlot), std::nullopt);
  // From here on every read fails, and load must still give nullopt rather than throw.
  store.failReads("Couldn't access platform secure storage: locked");
  EXPECT_EQ(loadCredential(secrets, kApiKeySlot), std::nullopt);  // failures are swallowed
}

TEST(Credentials, SaveTrimsAndRefusesBlankWithoutTouchingTheStore) {
  InMemorySecretStore store;
  const SecretAccess secrets(store);
  saveCredential(secrets, kAccessCodeSlot, "  code-1  ");
  EXPECT_EQ(store.entries().at("managed.accesscode"), "code-1");

  // Writes are made to fail before the blank saves, so a blank value that reached the store would
  // surface this message instead of the "empty" one.
  store.failWrites("Platform secure storage failure: must not be reached");
  try {
    saveCredential(secrets, kApiKeySlot, "   ");
    ADD_FAILURE() << "blank text was saved";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "The API key is empty.");
  }
  try {
    saveCredential(secrets, kAccessCodeSlot, "");
    ADD_FAILURE() << "blank text was saved";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "The access code is empty.");
  }
}

TEST(Credentials, SavePassesOnAStoreFailure) {
  InMemorySecretStore store;
  const SecretAccess secrets(store);
  store.failWrites("Couldn't access platform secure storage: locked");
  try {
    saveCredential(secrets, kApiKeySlot, "sk-secret-value");
    ADD_FAILURE() << "the failure was not passed on";
  } catch (const SecretError& error) {
    // The store's message comes back with the "secure storage error: " prefix added.
    EXPECT_STREQ(error.what(),
                 "secure storage error: Couldn't access platform secure storage: locked");
  }
}

TEST(Credentials, ForgetRemovesAndIgnoresFailures) {
  InMemorySecretStore store;
  const SecretAccess secrets(store);
  saveCredential(secrets, kApiKeySlot, "sk-1");
  forgetCredential(secrets, kApiKeySlot);
  EXPECT_TRUE(store.entries().empty());
  // Forgetting while writes fail must not throw, even though nothing can be removed.
  store.failWrites("Platform secure storage failure: broken");
  EXPECT_NO_THROW(forgetCredential(secrets, kApiKeySlot));
}

}  // namespace
}  // namespace velmora::host
