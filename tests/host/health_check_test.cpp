/*
 * Tests runHealthCheck on a temporary data directory with an in-memory secret store. A first run
 * must create the directory, a 64-digit lower-case hex key in the store and an encrypted database
 * with the expected schema, and a second run must reuse the key and keep the schema. Other cases
 * plant a plain file, an unencrypted SQLite file, a database made with another key, a deleted key,
 * a failing store or an uncreatable directory. Each compares the report, or the HealthCheckError
 * text, with what is expected. schemaOf reads the schema back on its own through the SQLite key
 * call.
 */
#include "host/health_check.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "host/encrypted_cache.hpp"
#include "host/in_memory_secret_store.hpp"
#include "temp_dir.hpp"

namespace velmora::host {
namespace {

using test_support::TempDir;

// The schema as the engine reports it, read with the given key ("" when it does not open).
std::string schemaOf(const std::filesystem::path& path, const std::string& hexKey) {
  sqlite3* db = nullptr;
  // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before returning.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return "";
  }
  // The x'…' form passes the hex digits as the raw key instead of a passphrase to derive one from.
  const std::string key = "x'" + hexKey + "'";
  sqlite3_key(db, key.data(), static_cast<int>(key.size()));
  std::string out;
  // With a wrong key or a file that is not a database, the query fails and out stays "".
  sqlite3_exec(
      db, "SELECT type, name, sql FROM sqlite_master ORDER BY name",
      [](void* sink, int columns, char** values, char**) {
        // Each row becomes its columns joined with '|' and a trailing '|', NULL spelled out, one
        // row per line, e.g. "table|audit_log|CREATE TABLE audit_log(…)|".
        for (int i = 0; i < columns; ++i) {
          *static_cast<std::string*>(sink) += values[i] != nullptr ? values[i] : "NULL";
          *static_cast<std::string*>(sink) += '|';
        }
        *static_cast<std::string*>(sink) += '\n';
        return 0;
      },
      &out, nullptr);
  sqlite3_close_v2(db);
  return out;
}

bool isLowerHexKey(const std::string& key) {
  // Sixty-four hex digits are 32 bytes of key.
  return key.size() == 64 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class HealthCheckTest : public ::testing::Test {
 protected:
  HealthReport check() { return runHealthCheck(secrets, dataDir()); }
  std::filesystem::path dataDir() const { return temp.path() / "share" / "com.tessaly.desktop"; }
  std::filesystem::path databasePath() const { return dataDir() / "mail-cache.db"; }
  // Reads the store directly, bypassing SecretAccess, to see exactly what the check left there.
  std::optional<std::string> storedKey() const { return store.read(kDatabaseKeySecret); }
  HealthReport unlocked() const {
    // Fields in declaration order: database_unlocked, database_path, keychain_working, detail.
    return {true, databasePath().string(), true, "Encrypted database opened successfully."};
  }
  HealthReport notUnlocked() const {
    // keychain_working stays true: the key could be read, only the file refused it.
    return {false, databasePath().string(), true,
            "database error: could not unlock the database (wrong key or not a database file)"};
  }

  TempDir temp;
  mutable InMemorySecretStore store;
  SecretAccess secrets{store};
};

TEST_F(HealthCheckTest, FirstRunOnACleanProfileCreatesDirectoryKeyAndDatabase) {
  EXPECT_EQ(check(), unlocked());
  ASSERT_TRUE(storedKey());
  EXPECT_TRUE(isLowerHexKey(*storedKey()));
  EXPECT_TRUE(std::filesystem::is_regular_file(databasePath()));
  // The probe leaves nothing behind; the key is the only entry.
  EXPECT_EQ(store.entries().size(), 1u);
  const std::string schema = schemaOf(databasePath(), *storedKey());
  EXPECT_NE(schema.find("table|audit_log|CREATE TABLE audit_log"), std::string::npos) << schema;
  EXPECT_NE(schema.find("table|cached_message|CREATE TABLE cached_message"), std::string::npos);
  EXPECT_NE(schema.find("table|cached_message_search|CREATE VIRTUAL TABLE cached_message_search "
                        "USING fts5(sender, subject, snippet, content='')"),
            std::string::npos);
  // The file is encrypted: the SQLite header is not there in plain text.
  EXPECT_FALSE(test_support::readFile(databasePath()).starts_with("SQLite format 3"));
}

TEST_F(HealthCheckTest, RunningTwiceKeepsKeyAndSchema) {
  EXPECT_EQ(check(), unlocked());
  const std::string key = *storedKey();
  const std::string schema = schemaOf(databasePath(), key);
  EXPECT_EQ(check(), unlocked());
  EXPECT_EQ(*storedKey(), key);
  EXPECT_EQ(schemaOf(databasePath(), key), schema);
}

TEST_F(HealthCheckTest, PlainFileIsNotUnlockedAndTheKeyStays) {
  // A file that is not a database must fail to unlock without the check replacing the stored key.
  test_support::writeFile(databasePath(), "this is not a database, just some text\n");
  store.write(kDatabaseKeySecret, std::string(64, 'a'));
  EXPECT_EQ(check(), notUnlocked());
  EXPECT_EQ(storedKey(), std::string(64, 'a'));
}

TEST_F(HealthCheckTest, UnencryptedSqliteDatabaseIsNotUnlocked) {
  std::filesystem::create_directories(dataDir());
  sqlite3* db = nullptr;
  // Opened with no key, this creates a plain SQLite file, which the check must refuse rather than
  // adopt.
  ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  EXPECT_EQ(check(), notUnlocked());
}

TEST_F(HealthCheckTest, DatabaseMadeWithAnotherKeyIsNotUnlockedAndTheKeyStays) {
  std::filesystem::create_directories(dataDir());
  // nullopt means the cache was created without error, here under the key of 64 'b's.
  ASSERT_EQ(openEncryptedCache(databasePath(), std::string(64, 'b')), std::nullopt);
  store.write(kDatabaseKeySecret, std::string(64, 'c'));
  EXPECT_EQ(check(), notUnlocked());
  EXPECT_EQ(storedKey(), std::string(64, 'c'));
}

TEST_F(HealthCheckTest, DeletedKeyMakesANewKeyAndTheOldFileFailsToUnlock) {
  EXPECT_EQ(check(), unlocked());
  const std::string oldKey = *storedKey();
  // With the key gone, the check makes a new one, and the file encrypted under the old key no
  // longer opens.
  store.remove(kDatabaseKeySecret);
  EXPECT_EQ(check(), notUnlocked());
  ASSERT_TRUE(storedKey());
  EXPECT_TRUE(isLowerHexKey(*storedKey()));
  EXPECT_NE(*storedKey(), oldKey);
}

TEST_F(HealthCheckTest, StoreThatRefusesWritesFailsTheCheckWithoutAKey) {
  // With no key stored and writes failing, no key can be made, so the check throws and creates no
  // database file.
  store.failWrites("Couldn't access platform secure storage: the default collection is locked");
  try {
    check();
    ADD_FAILURE() << "the check gave a report";
  } catch (const HealthCheckError& error) {
    EXPECT_STREQ(error.what(),
                 "database error: secure storage error: Couldn't access platform secure storage: "
                 "the default collection is locked");
  }
  EXPECT_FALSE(std::filesystem::exists(databasePath()));
}

TEST_F(HealthCheckTest, StoreThatRefusesWritesGivesAReportWhenTheKeyIsStored) {
  EXPECT_EQ(check(), unlocked());
  // With the key already stored, the database still unlocks; only keychain_working turns false.
  store.failWrites("Couldn't access platform secure storage: the default collection is locked");
  HealthReport expected = unlocked();
  expected.keychain_working = false;
  EXPECT_EQ(check(), expected);
}

TEST_F(HealthCheckTest, StoreThatCannotBeReadFailsTheCheck) {
  // A store that cannot be read fails the whole check, with the store's message under both
  // prefixes.
  store.failReads(
      "Couldn't access platform secure storage: The name org.freedesktop.secrets was "
      "not provided by any .service files");
  try {
    check();
    ADD_FAILURE() << "the check gave a report";
  } catch (const HealthCheckError& error) {
    EXPECT_STREQ(error.what(),
                 "database error: secure storage error: Couldn't access platform secure storage: "
                 "The name org.freedesktop.secrets was not provided by any .service files");
  }
}

TEST_F(HealthCheckTest, DataDirectoryThatCannotBeCreatedFailsWithTheSystemsDescription) {
  // A file named share blocks creating the data directory, and the system's own description is
  // passed on.
  test_support::writeFile(temp.path() / "share", "a file where a folder should be");
  try {
    check();
    ADD_FAILURE() << "the check gave a report";
  } catch (const HealthCheckError& error) {
    EXPECT_STREQ(error.what(), "Not a directory (os error 20)");
  }
  EXPECT_TRUE(store.entries().empty());  // the key is made only after the directory exists
}

TEST_F(HealthCheckTest, DatabaseThatCannotBeOpenedGivesTheEnginesDescription) {
  // A folder at the database path cannot be opened: the check reports it with the engine's
  // description instead of throwing.
  std::filesystem::create_directories(databasePath());  // a folder named mail-cache.db
  const HealthReport report = check();
  EXPECT_FALSE(report.database_unlocked);
  EXPECT_TRUE(report.keychain_working);
  EXPECT_TRUE(report.detail.starts_with("database error: ")) << report.detail;
}

TEST(HealthReport, JsonMembersInTheReportsOrder) {
  const HealthReport report{false, "/home/a/.local/share/com.tessaly.desktop/mail-cache.db", true,
                            "database error: x"};
  // The JSON members follow the field order, and keychain_working comes after database_path.
  EXPECT_EQ(Json(report).dump(),
            "{\"database_unlocked\":false,\"database_path\":\"/home/a/.local/share/"
            "com.tessaly.desktop/mail-cache.db\",\"keychain_working\":true,\"detail\":"
            "\"database error: x\"}");
}

TEST(DatabaseKey, SixtyFourLowerCaseHexDigitsFromTheSystemGenerator) {
  const std::string first = makeDatabaseKey();
  const std::string second = makeDatabaseKey();
  EXPECT_TRUE(isLowerHexKey(first));
  EXPECT_TRUE(isLowerHexKey(second));
  // Two keys in a row must differ.
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace velmora::host
