#include "base/file_preference_store.hpp"

#include <unistd.h>

#include <cstdlib>

#include "base/error.hpp"
#include "base/home_directory.hpp"
#include "base/private_files.hpp"

namespace velmora {
namespace {

std::filesystem::path configHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return xdg;
  if (const std::optional<std::filesystem::path> home = homeDirectory()) return *home / ".config";
  throw Error(
      "Velmora cannot find your home folder to keep its settings in; set HOME or "
      "XDG_CONFIG_HOME.");
}

}  // namespace

FilePreferenceStore::FilePreferenceStore(std::filesystem::path file) : file_(std::move(file)) {
  // Earlier versions left the folder open to other users. Failing here is not fatal: reading
  // works without it, and a change says what went wrong.
  makePrivateDirectory(file_.parent_path());
  // A write cut short by a kill leaves its temporary file; the file itself is still whole.
  const std::filesystem::path temporary = preference_file::temporaryFileOf(file_);
  if (::access(temporary.c_str(), F_OK) == 0) {
    try {
      const preference_file::Lock lock(file_);
      ::unlink(temporary.c_str());
    } catch (const Error&) {
      // The next write replaces it.
    }
  }
  refresh();
}

void FilePreferenceStore::refresh() const {
  if (preference_file::versionOf(file_) == copy_.version) return;
  preference_file::Contents contents = preference_file::read(file_);
  if (contents.damaged) {
    try {
      const preference_file::Lock lock(file_);
      contents = readLocked();
    } catch (const Error&) {
      // Read as empty; the next change tries again to keep it aside before writing.
    }
  }
  copy_ = std::move(contents);
}

preference_file::Contents FilePreferenceStore::readLocked() const {
  preference_file::Contents contents = preference_file::read(file_);
  if (!contents.damaged) return contents;
  preference_file::setAside(file_);
  return {};
}

void FilePreferenceStore::changeKey(const std::string& key, const KeyChange& makeValue) {
  std::lock_guard guard(mutex_);
  const preference_file::Lock lock(file_);
  copy_ = readLocked();
  const auto found = copy_.values.find(key);
  const std::optional<std::string> current =
      found == copy_.values.end() ? std::nullopt : std::optional(found->second);
  const std::optional<std::string> next = makeValue(current);
  if (next == current) return;
  preference_file::Values values = copy_.values;
  if (next) {
    values[key] = *next;
  } else {
    values.erase(key);
  }
  preference_file::write(file_, values);
  copy_ = {preference_file::versionOf(file_), std::move(values), false};
}

std::optional<std::string> FilePreferenceStore::get(const std::string& key) const {
  std::lock_guard guard(mutex_);
  refresh();
  const auto found = copy_.values.find(key);
  if (found == copy_.values.end()) return std::nullopt;
  return found->second;
}

void FilePreferenceStore::set(const std::string& key, const std::string& value) {
  changeKey(key, [&value](const std::optional<std::string>&) { return value; });
}

void FilePreferenceStore::remove(const std::string& key) {
  changeKey(key, [](const std::optional<std::string>&) { return std::nullopt; });
}

void FilePreferenceStore::update(const std::string& key, const ValueChange& change) {
  changeKey(key, [&change](const std::optional<std::string>& current) {
    return std::optional(change(current));
  });
}

std::filesystem::path defaultPreferenceFile() {
  return configHome() / "com.tessaly.desktop" / "preferences.json";
}

}  // namespace velmora
