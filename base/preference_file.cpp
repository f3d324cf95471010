/*
 * Reads, writes and locks the shared preferences file. read opens the file, takes its Version from
 * the same descriptor and keeps only the object's string members. write serialises the values into
 * the temporary file, flushes it and renames it over the file. setAside moves an unreadable file
 * to a timestamped name. Lock holds an exclusive flock on a sibling ".lock" file for its lifetime,
 * and write expects that lock to be held.
 */
#include "base/preference_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/private_files.hpp"
#include "base/time.hpp"

namespace velmora::preference_file {
namespace {

Error couldNotSave(const std::filesystem::path& file) {
  return Error("Could not save the preferences file " + file.string() + ".");
}

Version versionFrom(const struct stat& status) {
  // Packs device, inode, size and modification time into one value; for example, tv_sec 5 and
  // tv_nsec 7 give 5000000007 nanoseconds.
  return {
      status.st_dev, status.st_ino, status.st_size,
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::optional<std::string> readAll(int fd) {
  std::string text;
  char buffer[65536];
  // Reads in 64 KiB chunks until read returns 0 at end of file. An interrupted read is retried,
  // and any other failure returns nothing, which read then treats as a damaged file.
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return text;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::optional<Version> versionOf(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  return versionFrom(status);
}

Contents read(const std::filesystem::path& file) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  // ENOENT means there is no file: no version and not damaged. Any other open failure, such as a
  // permission error, reports the file as damaged.
  if (!fd) return {std::nullopt, {}, errno != ENOENT};
  Contents contents;
  struct stat status {};
  // The version comes from the open descriptor, so it describes the very file whose text is read
  // even if a writer renames a new one into place meanwhile; when fstat fails it stays empty.
  if (::fstat(fd.get(), &status) == 0) contents.version = versionFrom(status);
  const std::optional<std::string> text = readAll(fd.get());
  // With exceptions off, bad text parses to a discarded value, and a failed read becomes null;
  // neither is an object, so both mark the contents damaged.
  const Json stored = text ? Json::parse(*text, nullptr, false) : Json();
  if (!stored.is_object()) {
    contents.damaged = true;
    return contents;
  }
  for (const auto& [key, value] : stored.items()) {
    // Members that are not strings are dropped: {"a":"x","b":3} reads as just "a".
    if (value.is_string()) contents.values[key] = value.get<std::string>();
  }
  return contents;
}

void setAside(const std::filesystem::path& file) {
  const std::string aside =
      file.string() + ".damaged-" + time::formatIso(time::SystemClock().now());
  // ENOENT here means the file is already gone, for instance set aside by another process, and
  // counts as success.
  if (std::rename(file.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
    throw Error("Could not keep the damaged preferences file " + file.string() +
                " aside, so it was left unchanged.");
  }
}

void write(const std::filesystem::path& file, const Values& values) {
  Json document = Json::object();
  for (const auto& [key, value] : values) document[key] = value;
  // The replace handler substitutes invalid UTF-8 in a value instead of throwing while dumping.
  const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);

  const std::filesystem::path temporary = temporaryFileOf(file);
  // Left behind by a writer that was killed; new files are made fresh, never through a link.
  ::unlink(temporary.c_str());
  // Because of the unlink above and O_EXCL, the file opened is always newly created, and
  // O_NOFOLLOW refuses a symbolic link at that name.
  UniqueFd fd = openPrivateFile(temporary, O_WRONLY | O_EXCL | O_NOFOLLOW);
  if (!fd) throw couldNotSave(file);
  const bool flushed = writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  // Closed before the rename; a failed write or fsync skips the rename, so the old file stays
  // whole.
  fd.reset();
  if (!flushed || std::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw couldNotSave(file);
  }
}

std::filesystem::path temporaryFileOf(const std::filesystem::path& file) {
  return file.string() + ".tmp";
}

Lock::Lock(const std::filesystem::path& file) {
  // Creates the folder first, so the lock file and the later temporary file have somewhere to
  // live.
  if (makePrivateDirectory(file.parent_path())) throw couldNotSave(file);
  fd_ = openPrivateFile(file.string() + ".lock", O_RDWR | O_NOFOLLOW);
  if (!fd_) throw couldNotSave(file);
  // Blocks until the exclusive lock is granted, retrying after signals; the lock ends when fd_ is
  // closed with this object.
  while (::flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) throw couldNotSave(file);
  }
}

}  // namespace velmora::preference_file
