/*
 * Runs the platform health check in four steps. It makes the private data directory, fetches or
 * creates the cache key in the secret store, tries to open the encrypted cache with that key, then
 * probes the secret store with a throwaway entry. Failures that leave no report throw
 * HealthCheckError, while a database or probe failure only sets fields of the report.
 */
#include "host/health_check.hpp"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <optional>

#include "base/private_files.hpp"
#include "base/utf8.hpp"
#include "host/encrypted_cache.hpp"
#include "host/system_error.hpp"

namespace velmora::host {
namespace {

// The secret-store probe: store "ok", read it back, delete it.
bool probeSecretStore(const SecretAccess& secrets) {
  try {
    secrets.write(kProbeSecret, "ok");
    const std::optional<std::string> back = secrets.read(kProbeSecret);
    if (!back || *back != "ok") return false;
    secrets.remove(kProbeSecret);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string databaseKey(const SecretAccess& secrets) {
  try {
    if (std::optional<std::string> stored = secrets.read(kDatabaseKeySecret)) return *stored;
  } catch (const SecretError& error) {
    throw HealthCheckError(std::string("database error: ") + error.what());
  }
  // No stored key means a first run, so a fresh key is made and stored; if storing fails, the key
  // is wiped before the error leaves.
  std::string key = makeDatabaseKey();
  try {
    secrets.write(kDatabaseKeySecret, key);
  } catch (const SecretError& error) {
    OPENSSL_cleanse(key.data(), key.size());
    throw HealthCheckError(std::string("database error: ") + error.what());
  }
  return key;
}

}  // namespace

void to_json(Json& json, const HealthReport& report) {
  json = Json::object();
  json["database_unlocked"] = report.database_unlocked;
  json["database_path"] = report.database_path;
  json["keychain_working"] = report.keychain_working;
  json["detail"] = report.detail;
}

std::string makeDatabaseKey() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom can fill fewer bytes than asked, so the loop continues from filled, and an
    // interrupted call is retried.
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw HealthCheckError("database error: " + systemErrorText(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const unsigned char byte : bytes) {
    // The high nibble comes first. For example, byte 0xA7 gives digit 'a' then '7', so 32 bytes
    // give 64 digits.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return hex;
}

HealthReport runHealthCheck(const SecretAccess& secrets,
                            const std::filesystem::path& dataDirectory) {
  if (const std::error_code failed = makePrivateDirectory(dataDirectory)) {
    throw HealthCheckError(systemErrorText(failed));
  }
  const std::filesystem::path databasePath = dataDirectory / kCacheFileName;

  std::string key = databaseKey(secrets);
  const std::optional<std::string> databaseFailure = openEncryptedCache(databasePath, key);
  // The key is wiped right after the open, whatever its result.
  OPENSSL_cleanse(key.data(), key.size());

  HealthReport report;
  report.database_unlocked = !databaseFailure;
  report.database_path = utf8::sanitize(databasePath.string());
  // The probe runs even when the database failed, so both fields are always reported together.
  report.keychain_working = probeSecretStore(secrets);
  report.detail = databaseFailure ? "database error: " + *databaseFailure : kDatabaseOpened;
  return report;
}

}  // namespace velmora::host
