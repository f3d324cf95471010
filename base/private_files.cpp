/*
 * Creates folders and files that only their owner can use. makePrivateDirectory and
 * openPrivateFile create with owner-only modes, then call narrowToOwner to strip group and other
 * bits from an existing object owned by the effective user. writePrivateFile builds on
 * openPrivateFile and writeAll to replace a file's text. Failures come back as error codes, false,
 * or invalid descriptors, never as exceptions.
 */
#include "base/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {
namespace {

constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

std::error_code lastError() {
  return {errno, std::system_category()};
}

// Takes group and other permissions away from what the descriptor names, when it is ours.
std::error_code narrowToOwner(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return lastError();
  // Objects owned by another user, or already without group and other bits, are left alone; an
  // owned 0755 folder becomes 0700.
  if (status.st_uid != ::geteuid() || (status.st_mode & kOthersBits) == 0) return {};
  if (::fchmod(fd, status.st_mode & S_IRWXU) != 0) return lastError();
  return {};
}

}  // namespace

std::error_code makePrivateDirectory(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  // Creates each prefix in turn; existing ones fail with EEXIST and keep their modes, so only the
  // final folder is narrowed.
  for (const std::filesystem::path& part : folder) {
    if (part.empty()) continue;
    partial /= part;
    if (::mkdir(partial.c_str(), S_IRWXU) != 0 && errno != EEXIST) return lastError();
  }
  const UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened) return lastError();
  return narrowToOwner(opened.get());
}

UniqueFd openPrivateFile(const std::filesystem::path& file, int flags) {
  UniqueFd opened(::open(file.c_str(), flags | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (!opened) return opened;
  // A failure to narrow is reported as a failure to open, with that error's errno.
  if (const std::error_code narrowed = narrowToOwner(opened.get())) {
    errno = narrowed.value();
    return UniqueFd();
  }
  return opened;
}

bool writePrivateFile(const std::filesystem::path& file, std::string_view text) {
  UniqueFd opened = openPrivateFile(file, O_WRONLY | O_TRUNC);
  if (!opened || !writeAll(opened.get(), text)) return false;
  // close is checked because a write error can first surface when the descriptor is closed.
  return ::close(opened.release()) == 0;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin forever.
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace velmora
