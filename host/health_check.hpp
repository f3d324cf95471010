#pragma once

#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "host/secret_access.hpp"

namespace velmora::host {

inline constexpr const char* kDatabaseKeySecret = "local-database-key";
inline constexpr const char* kProbeSecret = "health-check";
inline constexpr const char* kDatabaseOpened = "Encrypted database opened successfully.";

// The health check's result. Member names are the report's JSON names, in its order.
struct HealthReport {
  bool database_unlocked = false;  // opened with the key, verified, has the schema
  std::string database_path;       // the full path of mail-cache.db
  bool keychain_working = false;   // the secret store took, returned and deleted a probe
  std::string detail;              // kDatabaseOpened or "database error: ..."

  bool operator==(const HealthReport&) const = default;
};

void to_json(Json& json, const HealthReport& report);

// The check failed as a whole (no report): the data directory could not be created, the key
// could not be read or stored, or the random generator failed. what() is the error text.
class HealthCheckError : public Error {
 public:
  using Error::Error;
};

// Proves on this machine that the encrypted cache in dataDirectory opens with its key from the
// secret store (made and stored on the first run), and that the secret store accepts, returns
// and deletes a value. Runs on the calling thread; holds no connection afterwards.
HealthReport runHealthCheck(const SecretAccess& secrets,
                            const std::filesystem::path& dataDirectory);

// 32 bytes from the system's secure random generator as 64 lower-case hexadecimal digits.
// Throws HealthCheckError "database error: <description>" when the generator fails.
std::string makeDatabaseKey();

}  // namespace velmora::host
