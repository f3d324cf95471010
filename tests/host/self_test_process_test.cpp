// The self-test run as a process, as an installer or a support script runs it: the one line on
// standard output and the exit status, against the test session's real Secret Service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/json.hpp"
#include "keyring.hpp"
#include "process.hpp"
#include "temp_dir.hpp"

namespace velmora::host {
namespace {

using ::testing::StartsWith;

class SelfTestProcess : public ::testing::Test {
 protected:
  // Runs before every test, so each test starts only after requireTestSession.
  void SetUp() override { test_support::requireTestSession(); }

  test_support::ProcessResult velmora(
      std::map<std::string, std::optional<std::string>> environment = {}) {
    // try_emplace only adds the key when it is absent. A test that passes its own value for this
    // variable keeps it, including std::nullopt, which removes the variable.
    environment.try_emplace("TESSALY_SELFTEST", "1");
    return test_support::runProcess({VELMORA_PROGRAM}, environment);
  }
  // The single line, parsed; fails the test when there is not exactly one.
  static Json lineOf(const test_support::ProcessResult& run) {
    EXPECT_FALSE(run.out.empty());
    // For an empty output, size() - 1 wraps to npos and find also returns npos, so this check
    // alone would pass. That is why the emptiness check comes first.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    return Json::parse(run.out);
  }
  static std::string dataHome() { return std::getenv("XDG_DATA_HOME"); }
  // The expected database location under the session's data home, used both in the expected report
  // and to plant a file there.
  static std::string databasePath() { return dataHome() + "/com.tessaly.desktop/mail-cache.db"; }
  // Builds the exact expected standard output, trailing newline included. Because it is compared
  // byte for byte, dump() must produce the same field order and spacing as the program.
  static std::string reportLine(bool unlocked, bool keychain, const std::string& detail) {
    return Json({{"database_unlocked", unlocked},
                 {"database_path", databasePath()},
                 {"keychain_working", keychain},
                 {"detail", detail}})
               .dump() +
           "\n";
  }
  static std::string databaseKey() {
    const auto items = test_support::itemsNamed("local-database-key");
    // Gives an empty string when no item exists, which expectKeyHidden then rejects.
    return items.empty() ? "" : items.front().value;
  }
  // The key must never show in what the program prints.
  static void expectKeyHidden(const test_support::ProcessResult& run, const std::string& key) {
    // An empty key would be "found" at position 0 of any output. Stopping here gives a clear
    // failure instead.
    ASSERT_FALSE(key.empty());
    EXPECT_TRUE(run.out.find(key) == std::string::npos) << "standard output shows the key";
    EXPECT_TRUE(run.err.find(key) == std::string::npos) << "standard error shows the key";
  }
};

TEST_F(SelfTestProcess, CleanProfilePrintsTheReportAndExitsZero) {
  const auto run = velmora();
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, reportLine(true, true, "Encrypted database opened successfully."));
  EXPECT_EQ(lineOf(run)["database_unlocked"], true);
  expectKeyHidden(run, databaseKey());
  // The self-test leaves no item named health-check behind in the keyring.
  EXPECT_EQ(test_support::itemsNamed("health-check").size(), 0u);
}

TEST_F(SelfTestProcess, EmptyValueRunsTheSelfTestAndAWarmProfileStaysHealthy) {
  // An empty value still counts as set, so the self-test runs.
  const auto first = velmora({{"TESSALY_SELFTEST", ""}});
  EXPECT_EQ(first.exitStatus, 0) << first.err;
  const std::string key = databaseKey();
  const auto second = velmora({{"TESSALY_SELFTEST", ""}});
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(second.out, reportLine(true, true, "Encrypted database opened successfully."));
  // The second run reuses the key stored by the first instead of making a new one.
  EXPECT_EQ(databaseKey(), key);
  expectKeyHidden(second, key);
}

// The session has no display, so the window cannot open: a sentence on standard error.
TEST_F(SelfTestProcess, WithoutTheVariableNothingIsPrintedOnStandardOutput) {
  // Both an unset variable and a value that is not valid UTF-8 take the window path, not the
  // self-test.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("\xFF not text")}) {
    const auto run = velmora({{"TESSALY_SELFTEST", value}});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, StartsWith("velmora: cannot open a display"));
  }
  // When the self-test does not run, no database key is created.
  EXPECT_TRUE(test_support::itemsNamed("local-database-key").empty());
}

TEST_F(SelfTestProcess, DataDirectoryFollowsXdgDataHomeElseHome) {
  test_support::TempDir elsewhere;
  // With XDG_DATA_HOME removed, the data directory becomes HOME/.local/share.
  const auto run = velmora({{"XDG_DATA_HOME", std::nullopt}, {"HOME", elsewhere.path().string()}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(lineOf(run)["database_path"],
            (elsewhere.path() / ".local/share/com.tessaly.desktop/mail-cache.db").string());
}

TEST_F(SelfTestProcess, PlainFileInPlaceOfTheDatabaseExitsOne) {
  // writeFile creates the parent directories, so a plain file sits where the database should be.
  test_support::writeFile(databasePath(), "not a database");
  const auto run = velmora();
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, reportLine(false, true,
                                "database error: could not unlock the database (wrong key or not a "
                                "database file)"));
}

TEST_F(SelfTestProcess, DeletedKeyMakesANewOneAndTheOldDatabaseNoLongerOpens) {
  ASSERT_EQ(velmora().exitStatus, 0);
  const std::string oldKey = databaseKey();
  // Deletes the stored key with the command-line secret tool, leaving the database that was
  // encrypted with it.
  const auto removed = test_support::runProcess(
      {"secret-tool", "clear", "service", "com.tessaly.desktop", "account", "local-database-key"});
  ASSERT_EQ(removed.exitStatus, 0) << removed.err;
  const auto run = velmora();
  // A new key is made (checked below), but the existing database was encrypted with the old key,
  // so unlocking fails.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, reportLine(false, true,
                                "database error: could not unlock the database (wrong key or not a "
                                "database file)"));
  EXPECT_NE(databaseKey(), oldKey);
  expectKeyHidden(run, oldKey);
}

// The key is stored and the database opens, but the secret store refuses new writes: the key
// lives in the session collection (always unlocked), while the default collection, where new
// items go, is locked and cannot be unlocked without the desktop's password prompt.
TEST_F(SelfTestProcess, SecretStoreThatRefusesWritesGivesKeychainNotWorking) {
  ASSERT_EQ(velmora().exitStatus, 0);
  const std::string key = databaseKey();
  ASSERT_EQ(test_support::runProcess({"secret-tool", "clear", "service", "com.tessaly.desktop",
                                      "account", "local-database-key"})
                .exitStatus,
            0);
  // Puts the old key back, but in the session collection instead of where the program wrote it.
  test_support::addRawItem("session", "local-database-key", key);
  test_support::lockCollection("default");

  const auto run = velmora();
  // Exit status 1 even though the database opened, because keychain_working is false.
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.out, reportLine(true, false, "Encrypted database opened successfully."));
  expectKeyHidden(run, key);
}

TEST_F(SelfTestProcess, SecretStoreThatCannotBeReadPrintsAnErrorLine) {
  ASSERT_EQ(velmora().exitStatus, 0);
  const std::string key = databaseKey();
  // Locking the collection that holds the key makes reading it fail.
  test_support::lockCollection("default");
  const auto run = velmora();
  EXPECT_EQ(run.exitStatus, 1);
  const Json line = lineOf(run);
  // The error report carries only the "error" field, with no database fields.
  ASSERT_EQ(line.size(), 1u) << run.out;
  EXPECT_THAT(line["error"].get<std::string>(),
              StartsWith("database error: secure storage error: Couldn't access platform secure "
                         "storage: "));
  expectKeyHidden(run, key);
}

TEST_F(SelfTestProcess, NoSecretServiceOnTheBusPrintsAnErrorLine) {
  // Runs the program under a private bus whose config provides no services. The inherited bus
  // address is removed, so only the address dbus-run-session gives its child is used.
  const auto run = test_support::runProcess(
      {"dbus-run-session", "--config-file=" BUS_WITHOUT_SERVICES, "--", VELMORA_PROGRAM},
      {{"TESSALY_SELFTEST", "1"}, {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out,
            "{\"error\":\"database error: secure storage error: Couldn't access platform secure "
            "storage: The name org.freedesktop.secrets was not provided by any .service "
            "files\"}\n");
}

TEST_F(SelfTestProcess, NoSessionBusPrintsAnErrorLine) {
  // Points the program at a socket path that does not exist.
  const auto run = velmora({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(lineOf(run)["error"].get<std::string>(),
              StartsWith("database error: secure storage error: Couldn't access platform secure "
                         "storage: "));
}

}  // namespace
}  // namespace velmora::host
