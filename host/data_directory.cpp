/*
 * Chooses the per-user data folder: an absolute XDG_DATA_HOME first, else .local/share under the
 * home directory, else nothing.
 */
#include "host/data_directory.hpp"

#include <cstdlib>

#include "base/home_directory.hpp"
#include "host/app_identity.hpp"

namespace velmora::host {

std::optional<std::filesystem::path> userDataDirectory() {
  // A relative or empty value is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / kAppIdentifier;
  }
  if (const std::optional<std::filesystem::path> home = homeDirectory()) {
    return *home / ".local" / "share" / kAppIdentifier;
  }
  return std::nullopt;
}

}  // namespace velmora::host
