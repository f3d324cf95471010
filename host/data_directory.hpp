#pragma once

#include <filesystem>
#include <optional>

namespace velmora::host {

// The per-user data directory: $XDG_DATA_HOME (when absolute), else the home directory's
// .local/share, joined with "com.tessaly.desktop". Nothing when neither can be found.
std::optional<std::filesystem::path> userDataDirectory();

}  // namespace velmora::host
