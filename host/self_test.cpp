/*
 * Checks the environment for a self-test request, then runs the health check and reports it as one
 * JSON line plus an exit status.
 */
#include "host/self_test.hpp"

#include <cstdlib>

#include "base/utf8.hpp"
#include "host/health_check.hpp"

namespace velmora::host {
namespace {

void writeLine(std::ostream& out, const Json& line) {
  // Compact output keeps the report on one line, and the replace handler swaps invalid UTF-8
  // instead of throwing partway through the write.
  out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  out.flush();
}

}  // namespace

bool selfTestRequested() {
  const char* value = std::getenv("TESSALY_SELFTEST");
  return value != nullptr && utf8::isValid(value);
}

int runSelfTest(std::ostream& out, const SecretAccess& secrets,
                const std::filesystem::path& dataDirectory) {
  try {
    const HealthReport report = runHealthCheck(secrets, dataDirectory);
    writeLine(out, report);
    return report.database_unlocked && report.keychain_working ? 0 : 1;
  } catch (const std::exception& error) {
    writeLine(out, Json{{"error", utf8::sanitize(error.what())}});
    return 1;
  }
}

}  // namespace velmora::host
