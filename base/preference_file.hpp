#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/unique_fd.hpp"

// The preferences file itself: one JSON object of text values, replaced whole by every write
// and guarded by a lock file beside it, so several processes can share it.
namespace velmora::preference_file {

using Values = std::map<std::string, std::string>;

// Which file was read. Every write puts a new file (a new inode) in place and any edit changes
// the size or the modification time, so an unchanged version means unchanged contents.
struct Version {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedNanoseconds = 0;

  bool operator==(const Version&) const = default;
};

struct Contents {
  std::optional<Version> version;  // nothing when there is no file
  Values values;
  bool damaged = false;  // a file is there, but it cannot be read as such an object
};

// The version of the file now in place; nothing when there is none.
std::optional<Version> versionOf(const std::filesystem::path& file);

Contents read(const std::filesystem::path& file);

// Renames a damaged file to "<file>.damaged-<time>", where the person finds it. Throws
// velmora::Error when it cannot, so nothing overwrites it unread.
void setAside(const std::filesystem::path& file);

// Writes the values to "<file>.tmp", flushes it and renames it over the file, so a crash never
// leaves half a file. Throws velmora::Error when it cannot. Call with the lock held: it made the
// folder, and the temporary file's name is fixed.
void write(const std::filesystem::path& file, const Values& values);

std::filesystem::path temporaryFileOf(const std::filesystem::path& file);

// The exclusive lock on "<file>.lock" (the file itself is replaced by every write, so it cannot
// carry a lock), from construction to destruction. Waits while another holder, in this process
// or another, has it. Throws velmora::Error when the lock file cannot be made.
class Lock {
 public:
  explicit Lock(const std::filesystem::path& file);

 private:
  UniqueFd fd_;
};

}  // namespace velmora::preference_file
