/*
 * Checks SecretAccess against an InMemorySecretStore: which secret names it accepts, that a bad
 * name fails before the store is touched, that values are limited by UTF-16 length and must be
 * UTF-8, that values come back exactly as written, and that store failures gain a "secure storage
 * error: " prefix. errorOf turns a thrown SecretError into its message, so each test compares
 * plain strings.
 */
#include "host/secret_access.hpp"

#include <gtest/gtest.h>

#include "host/in_memory_secret_store.hpp"

namespace velmora::host {
namespace {

// U+1F600, outside the Basic Multilingual Plane: two UTF-16 code units.
const std::string kGrin = "\xF0\x9F\x98\x80";

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Returns the message of a thrown SecretError, or an empty string when the operation throws
// nothing. Any other exception escapes and fails the test.
std::string errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const SecretError& error) {
    return error.what();
  }
  return "";
}

TEST(SecretAccess, NameRule) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"openai.apikey", true},
      {"local-database-key", true},
      {"a_b-c.d9", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"OpenAI", false},
      {"with space", false},
      {"sl/ash", false},
      {"caf\xC3\xA9", false},
      {std::string("nul\0x", 5), false},
  };
  // The cases accept lowercase letters, digits, dot, underscore and hyphen, from 1 to 64
  // characters. The five-byte case with an embedded NUL checks that the whole std::string is
  // judged, not just a C string up to the NUL.
  for (const auto& c : cases) EXPECT_EQ(isValidSecretName(c.name), c.valid) << c.name;
}

TEST(SecretAccess, InvalidNameNeverTouchesTheStore) {
  InMemorySecretStore store;
  // Both store operations are set to fail with their own message. If the store were reached, the
  // error would change from the name error to this one.
  store.failReads("Platform secure storage failure: must not be reached");
  store.failWrites("Platform secure storage failure: must not be reached");
  const SecretAccess secrets(store);
  for (const std::string& name : {std::string(), std::string(65, 'a'), std::string("Upper")}) {
    EXPECT_EQ(errorOf([&] { secrets.read(name); }), "invalid secret name");
    EXPECT_EQ(errorOf([&] { secrets.write(name, "v"); }), "invalid secret name");
    EXPECT_EQ(errorOf([&] { secrets.remove(name); }), "invalid secret name");
  }
}

TEST(SecretAccess, ValueLimitCountsUtf16CodeUnits) {
  InMemorySecretStore store;
  const SecretAccess secrets(store);
  // 640 four-byte characters are 2,560 bytes but only 1,280 UTF-16 units. Accepting them shows the
  // limit is not a byte count.
  const std::string atLimit = repeat(kGrin, 640);          // 1,280 units in 640 characters
  const std::string overLimit = repeat(kGrin, 640) + "a";  // 1,281 units
  const std::string plainAtLimit(1280, 'x');
  secrets.write("big", atLimit);
  EXPECT_EQ(secrets.read("big"), atLimit);
  secrets.write("plain", plainAtLimit);
  EXPECT_EQ(secrets.read("plain"), plainAtLimit);
  const std::string error = errorOf([&] { secrets.write("bigger", overLimit); });
  EXPECT_EQ(error,
            "secure storage error: Attribute 'password' is longer than platform limit of 1280 "
            "chars");
  EXPECT_EQ(secrets.read("bigger"), std::nullopt);  // nothing was written
  // 1,281 single-unit characters fail with exactly the same message as 1,280 units plus one.
  EXPECT_EQ(errorOf([&] { secrets.write("plain", std::string(1281, 'x')); }), error);
  EXPECT_EQ(secrets.read("plain"), plainAtLimit);  // the old value stays
}

TEST(SecretAccess, ValuesAreStoredExactly) {
  InMemorySecretStore store;
  const SecretAccess secrets(store);
  secrets.write("empty", "");
  EXPECT_EQ(secrets.read("empty"), "");
  secrets.write("spaces", "  abc \n");
  EXPECT_EQ(secrets.read("spaces"), "  abc \n");
  EXPECT_EQ(secrets.read("never"), std::nullopt);
  // Removing a name that was never stored is not an error.
  EXPECT_NO_THROW(secrets.remove("never"));
  secrets.remove("spaces");
  EXPECT_EQ(secrets.read("spaces"), std::nullopt);
}

TEST(SecretAccess, ValueThatIsNotTextIsRefused) {
  InMemorySecretStore store;
  const SecretAccess secrets(store);
  EXPECT_EQ(errorOf([&] { secrets.write("bytes", "\xFF\xFE"); }),
            "secure storage error: Data is not UTF-8 encoded");
  // The refused value leaves nothing in the store.
  EXPECT_TRUE(store.entries().empty());
}

TEST(SecretAccess, StoreFailuresGetThePrefix) {
  InMemorySecretStore store;
  const SecretAccess secrets(store);
  store.failReads("Couldn't access platform secure storage: no bus");
  EXPECT_EQ(errorOf([&] { secrets.read("a"); }),
            "secure storage error: Couldn't access platform secure storage: no bus");
  // The read failure is still set here, yet both write and remove report the write failure's
  // message.
  store.failWrites("Platform secure storage failure: disk full");
  EXPECT_EQ(errorOf([&] { secrets.write("a", "v"); }),
            "secure storage error: Platform secure storage failure: disk full");
  EXPECT_EQ(errorOf([&] { secrets.remove("a"); }),
            "secure storage error: Platform secure storage failure: disk full");
}

}  // namespace
}  // namespace velmora::host
