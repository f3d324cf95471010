#pragma once

#include <filesystem>
#include <ostream>

#include "host/secret_access.hpp"

namespace velmora::host {

// True when TESSALY_SELFTEST is set to any valid UTF-8 text (an empty value counts). Its value
// is never read beyond that.
bool selfTestRequested();

// Runs the health check on dataDirectory and writes one line: the report as compact JSON, or
// {"error": <text>} when the check fails as a whole. Returns the process exit status: 0 when
// the database is unlocked and the secret store works, else 1.
int runSelfTest(std::ostream& out, const SecretAccess& secrets,
                const std::filesystem::path& dataDirectory);

}  // namespace velmora::host
