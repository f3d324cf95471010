// The secret commands against a real Secret Service: GNOME Keyring on the test's own session
// bus (tests/host/with-keyring), through the host's command surface.
#include "host/libsecret_secret_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/host_commands.hpp"
#include "keyring.hpp"
#include "process.hpp"

namespace velmora::host {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 code units
// A value no error text, log line or test output may ever show.
const std::string kSecretValue = "sk-live-7f3c9e0d-never-shown";

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// SetUp claims the session before any case dispatches a command, so a case started outside the
// wrapper fails before it reaches a keyring.
class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::requireTestSession(); }

  HostResult run(std::string_view name, const Json& args) { return commands.dispatch(name, args); }
  HostResult store(const std::string& name, const std::string& value) {
    return run("secret_store", {{"name", name}, {"value", value}});
  }
  HostResult read(const std::string& name) { return run("secret_read", {{"name", name}}); }
  HostResult remove(const std::string& name) { return run("secret_delete", {{"name", name}}); }

  LibsecretSecretStore secrets;
  PendingOAuthListener listener;
  // Built with only the store and listener, the same two arguments the command-line program
  // passes.
  HostCommands commands{secrets, listener};
};

TEST_F(SecretServiceTest, StoreReadReplaceDelete) {
  ASSERT_TRUE(store("openai.apikey", "first").ok);
  EXPECT_EQ(read("openai.apikey").data, "first");
  ASSERT_TRUE(store("openai.apikey", "second").ok);
  EXPECT_EQ(read("openai.apikey").data, "second");
  EXPECT_EQ(test_support::itemsNamed("openai.apikey").size(), 1u);  // replaced, not added
  ASSERT_TRUE(remove("openai.apikey").ok);
  const HostResult gone = read("openai.apikey");
  EXPECT_TRUE(gone.ok);
  EXPECT_TRUE(gone.data.is_null());
  // Deleting removes the item itself, so the raw search finds nothing.
  EXPECT_TRUE(test_support::itemsNamed("openai.apikey").empty());
}

TEST_F(SecretServiceTest, MissingEntryReadsAsNullAndDeletesAsSuccess) {
  const HostResult read = this->read("never.stored");
  EXPECT_TRUE(read.ok) << read.error;
  EXPECT_TRUE(read.data.is_null());
  const HostResult removed = remove("never.stored");
  EXPECT_TRUE(removed.ok) << removed.error;
  EXPECT_TRUE(removed.data.is_null());
}

TEST_F(SecretServiceTest, OneItemInTheDefaultCollectionWithServiceAndAccount) {
  ASSERT_TRUE(store("gmail.auth", "{\"token\":1}").ok);
  const auto items = test_support::itemsNamed("gmail.auth");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].collection, test_support::collectionOfAlias("default"));
  EXPECT_EQ(items[0].value, "{\"token\":1}");
  // The label is a fixed prefix plus the secret name, and the item lands in the collection that
  // the default alias points to.
  EXPECT_EQ(items[0].label, "Velmora: gmail.auth");
}

TEST_F(SecretServiceTest, EntryWrittenInTheSameFormByAnotherProgramIsFound) {
  // secret-tool writes only the two attributes, without libsecret's schema attribute.
  const auto stored = test_support::runProcess(
      {"sh", "-c",
       "printf %s written-elsewhere | secret-tool store --label=other service "
       "com.tessaly.desktop account managed.accesscode"});
  ASSERT_EQ(stored.exitStatus, 0) << stored.err;
  // An item matched by the service and account attributes alone is read, and storing replaces it
  // instead of adding a second one.
  EXPECT_EQ(read("managed.accesscode").data, "written-elsewhere");
  ASSERT_TRUE(store("managed.accesscode", "replaced").ok);
  EXPECT_EQ(test_support::itemsNamed("managed.accesscode").size(), 1u);
  EXPECT_EQ(read("managed.accesscode").data, "replaced");
}

TEST_F(SecretServiceTest, NameRule) {
  // 64 characters is the longest accepted name; the loop's 65 is one over.
  const std::string longest(64, 'a');
  ASSERT_TRUE(store(longest, "v").ok);
  EXPECT_EQ(read(longest).data, "v");
  // Each bad name is refused by all three commands with the same text.
  for (const std::string& bad : {std::string(65, 'a'), std::string("OpenAI.apikey"),
                                 std::string(""), std::string("with space")}) {
    EXPECT_EQ(store(bad, "v").error, "invalid secret name") << bad;
    EXPECT_EQ(read(bad).error, "invalid secret name") << bad;
    EXPECT_EQ(remove(bad).error, "invalid secret name") << bad;
  }
}

TEST_F(SecretServiceTest, EmptyValueIsStored) {
  ASSERT_TRUE(store("openai.apikey", "").ok);
  const HostResult back = read("openai.apikey");
  EXPECT_TRUE(back.ok);
  EXPECT_EQ(back.data, "");
}

TEST_F(SecretServiceTest, ValueLimitOf1280Utf16Units) {
  // The limit counts UTF-16 units, not bytes or code points: 600 emoji give 1,200 units, and each
  // of the 80 two-byte pieces counts one unit, so 1,280 in all sits exactly at the limit.
  const std::string atLimit = repeat(kGrin, 600) + repeat("\xC3\xA4", 80);  // 1,200 + 80 units
  ASSERT_TRUE(store("big", atLimit).ok);
  EXPECT_EQ(read("big").data, atLimit);

  // 640 emoji already make 1,280 units, so the extra x gives 1,281.
  const std::string overLimit = repeat(kGrin, 640) + "x";  // 1,281 units
  const HostResult refused = store("bigger", overLimit);
  EXPECT_EQ(refused.error,
            "secure storage error: Attribute 'password' is longer than platform limit of 1280 "
            "chars");
  // A refused store leaves no item behind.
  EXPECT_TRUE(test_support::itemsNamed("bigger").empty());
  // 1,281 one-byte characters fail with the same text, and the refused replacement leaves the
  // earlier value unchanged.
  EXPECT_EQ(store("big", std::string(1281, 'x')).error, refused.error);
  EXPECT_EQ(read("big").data, atLimit);
}

TEST_F(SecretServiceTest, ValuesKeepEveryCharacter) {
  // The explicit length 25 keeps the embedded NUL in the string, where a plain literal would end
  // at it.
  const std::string value = std::string(" line one\nline\ttwo \0 nul ", 25) + kGrin;
  ASSERT_TRUE(store("odd", value).ok);
  EXPECT_EQ(read("odd").data, value);
}

TEST_F(SecretServiceTest, SeveralMatchingItemsAreReportedWithoutTheirValues) {
  ASSERT_TRUE(store("openai.apikey", kSecretValue).ok);
  // A copy in the session collection makes two matching items, which every secret command then
  // refuses.
  test_support::addRawItem("session", "openai.apikey", kSecretValue + "-copy");
  const auto items = test_support::itemsNamed("openai.apikey");
  ASSERT_EQ(items.size(), 2u);
  for (const HostResult& result :
       {read("openai.apikey"), store("openai.apikey", "x"), remove("openai.apikey")}) {
    EXPECT_FALSE(result.ok);
    // The error lists both items' object paths but never a value.
    EXPECT_THAT(result.error,
                StartsWith("secure storage error: Entry is matched by 2 credentials: ["));
    EXPECT_THAT(result.error, HasSubstr(items[0].path));
    EXPECT_THAT(result.error, HasSubstr(items[1].path));
    EXPECT_TRUE(result.error.find(kSecretValue) == std::string::npos) << "a value was shown";
  }
}

TEST_F(SecretServiceTest, StoredValueThatIsNotTextFailsToRead) {
  test_support::addRawItem("default", "gmail.auth", "\xFF\xFE not text");
  EXPECT_EQ(read("gmail.auth").error, "secure storage error: Data is not UTF-8 encoded");
  // Deleting needs no readable value, so it still succeeds.
  EXPECT_TRUE(remove("gmail.auth").ok);
}

TEST_F(SecretServiceTest, LockedCollectionThatCannotBeUnlockedGivesCouldNotAccess) {
  ASSERT_TRUE(store("openai.apikey", kSecretValue).ok);
  test_support::lockCollection("default");
  // Unlocking needs the desktop's password prompt, which a session without a display cannot
  // show: the store asks, the prompt fails, the collection stays locked.
  for (const HostResult& result : {read("openai.apikey"), store("managed.accesscode", "new"),
                                   store("openai.apikey", "new"), remove("openai.apikey")}) {
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error,
                StartsWith("secure storage error: Couldn't access platform secure storage: "));
    EXPECT_TRUE(result.error.find(kSecretValue) == std::string::npos) << "a value was shown";
  }
}

// A fresh process, since the bus connection of this one is already made.
Json hostCommand(const std::string& name, const Json& args,
                 const std::map<std::string, std::optional<std::string>>& environment,
                 const std::vector<std::string>& prefix = {}) {
  // The optional prefix goes before the program, so the command can run inside a wrapper such as
  // dbus-run-session.
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {HOST_COMMAND_PROGRAM, name, args.dump()});
  const auto result = test_support::runProcess(argv, environment);
  // Exit 2 means bad usage and prints no JSON on standard output, so only 0 and 1 are allowed
  // before parsing.
  EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.err;
  return Json::parse(result.out);
}

TEST_F(SecretServiceTest, NoSessionBusGivesCouldNotAccess) {
  const Json result =
      hostCommand("secret_store", {{"name", "openai.apikey"}, {"value", kSecretValue}},
                  {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
  EXPECT_EQ(result["ok"], false);
  EXPECT_THAT(result["error"].get<std::string>(),
              StartsWith("secure storage error: Couldn't access platform secure storage: "));
  // The whole reply, not only the error, is searched for the value.
  EXPECT_TRUE(result.dump().find(kSecretValue) == std::string::npos) << "a value was shown";
}

TEST_F(SecretServiceTest, BusWithoutASecretServiceGivesCouldNotAccess) {
  for (const char* command : {"secret_read", "secret_delete"}) {
    const Json result = hostCommand(
        command, {{"name", "openai.apikey"}}, {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}},
        {"dbus-run-session", "--config-file=" BUS_WITHOUT_SERVICES, "--"});
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["error"],
              "secure storage error: Couldn't access platform secure storage: The name "
              "org.freedesktop.secrets was not provided by any .service files")
        << command;
  }
}

}  // namespace
}  // namespace velmora::host
