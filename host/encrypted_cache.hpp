#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::host {

inline constexpr const char* kCacheFileName = "mail-cache.db";
inline constexpr const char* kCouldNotUnlock =
    "could not unlock the database (wrong key or not a database file)";

// The schema of the encrypted cache, one batch, each statement "IF NOT EXISTS".
const char* cacheSchemaSql();

// Opens the SQLCipher database at path (created when missing) with the 64-hex-digit key in raw
// form, checks that the key opens it and gives it its schema, then closes it. Nothing on
// success, else the failure's text: the engine's description, or kCouldNotUnlock when the
// verification query fails (a wrong key or a file that is not a database).
std::optional<std::string> openEncryptedCache(const std::filesystem::path& path,
                                              const std::string& hexKey);

}  // namespace velmora::host
