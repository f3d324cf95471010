#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/unique_fd.hpp"

namespace velmora {

// What Velmora keeps (settings, the activity log, the mail cache, exports) is for the person
// alone: folders 0700 and files 0600, whatever the umask would let others have.

// Creates the folder and any missing parents with mode 0700, and narrows the folder itself to
// 0700 when it is ours and others may read or enter it (as earlier versions left it). Parents
// that already exist are the person's and stay as they are.
std::error_code makePrivateDirectory(const std::filesystem::path& folder);

// Opens the file with `flags` (O_CREAT and O_CLOEXEC are added), creating it with mode 0600, and
// narrows an existing file of ours to 0600 before anything is written to it. An invalid
// descriptor, with errno set, when it cannot be opened.
UniqueFd openPrivateFile(const std::filesystem::path& file, int flags);

// Writes the whole text to the file, replacing what it held, opened as openPrivateFile opens it.
// False when it cannot.
bool writePrivateFile(const std::filesystem::path& file, std::string_view text);

// Writes the whole text to the descriptor. False when it cannot.
bool writeAll(int fd, std::string_view text);

}  // namespace velmora
