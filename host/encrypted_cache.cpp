/*
 * Creates or opens the encrypted mail cache once, to prove that its key unlocks it and to give it
 * its tables, then closes it when the connection's owner goes out of scope. The steps run in a
 * fixed order: make the file private, open, key, verify, apply the schema. Each failure returns
 * the library's text and stops the remaining steps. The schema has a message table keyed by
 * account and message, a contentless full-text index over sender, subject and snippet, and an
 * audit log timestamped on insert.
 */
#include "host/encrypted_cache.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sqlite3.h>

#include <memory>

#include "base/private_files.hpp"

namespace velmora::host {
namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS cached_message ("
    "account_id TEXT NOT NULL, "
    "message_id TEXT NOT NULL, "
    "thread_id TEXT NOT NULL, "
    "sender TEXT NOT NULL, "
    "subject TEXT NOT NULL, "
    "snippet TEXT NOT NULL, "
    "received_at TEXT NOT NULL, "
    "is_unread INTEGER NOT NULL, "
    "PRIMARY KEY (account_id, message_id));\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS cached_message_search USING fts5("
    "sender, subject, snippet, content='');\n"
    "CREATE TABLE IF NOT EXISTS audit_log ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "occurred_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), "
    "account_id TEXT NOT NULL, "
    "action TEXT NOT NULL, "
    "detail TEXT NOT NULL);";

// After a failed open the handle can still be present, so its own message is preferred; the code's
// generic text is used only when there is no handle.
std::string describe(sqlite3* db, int code) {
  return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
}

bool verify(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    return false;
  }
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw);
  // The key is only checked when a page is read. This step is the first read of the database, so
  // it fails under a wrong key or on a file that is not a database.
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return false;
  sqlite3_column_int64(statement.get(), 0);
  return true;
}

}  // namespace

const char* cacheSchemaSql() {
  return kSchema;
}

std::optional<std::string> openEncryptedCache(const std::filesystem::path& path,
                                              const std::string& hexKey) {
  // The engine would create the file with its own default mode, readable by others; its journal
  // files take the database file's mode. What cannot be opened here the engine describes below.
  openPrivateFile(path, O_RDONLY);
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_libversion_number() >= 3037000) flags |= SQLITE_OPEN_EXRESCODE;
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  const Database db(raw);
  if (opened != SQLITE_OK) {
    std::string text = describe(db.get(), opened);
    // Masking the low byte turns an extended code, such as a can't-open code refined by its
    // reason, back into SQLITE_CANTOPEN, so the path is appended in every such case.
    if ((opened & 0xFF) == SQLITE_CANTOPEN) text += ": " + path.string();
    return text;
  }
  // A lock held by another connection is retried for up to five seconds before a step fails as
  // busy.
  sqlite3_busy_timeout(db.get(), 5000);

  // Raw-key form: the 256-bit key itself, no passphrase derivation.
  std::string keyText = "x'" + hexKey + "'";
  const int keyed =
      sqlite3_key_v2(db.get(), "main", keyText.data(), static_cast<int>(keyText.size()));
  // The quoted copy of the key is wiped whether or not keying succeeded.
  OPENSSL_cleanse(keyText.data(), keyText.size());
  if (keyed != SQLITE_OK) return describe(db.get(), keyed);

  if (!verify(db.get())) return std::string(kCouldNotUnlock);

  char* message = nullptr;
  if (sqlite3_exec(db.get(), kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : describe(db.get(), SQLITE_ERROR);
    sqlite3_free(message);
    return text;
  }
  return std::nullopt;
}

}  // namespace velmora::host
