#include "base/file_preference_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/time.hpp"

namespace velmora {
namespace {

std::filesystem::path configHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".config";
  }
  return std::filesystem::temp_directory_path();
}

std::filesystem::path temporaryFileOf(const std::filesystem::path& target) {
  return target.string() + ".tmp";
}

// Writes the whole text to a sibling temporary file, flushes it to disk and renames it over
// the target in one step.
void writeAtomically(const std::filesystem::path& target, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(target.parent_path(), ignored);
  const std::filesystem::path temporary = temporaryFileOf(target);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("Could not save the preferences file " + target.string() + ".");
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t result = ::write(fd, text.data() + written, text.size() - written);
    if (result <= 0) break;
    written += static_cast<std::size_t>(result);
  }
  const bool flushed = written == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!flushed || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::filesystem::remove(temporary, ignored);
    throw Error("Could not save the preferences file " + target.string() + ".");
  }
}

}  // namespace

FilePreferenceStore::FilePreferenceStore(std::filesystem::path file) : file_(std::move(file)) {
  // A write cut short by a kill leaves its temporary file; the file itself is still whole.
  std::error_code ignored;
  std::filesystem::remove(temporaryFileOf(file_), ignored);
  load();
}

void FilePreferenceStore::load() {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;  // no file yet: defaults
  std::stringstream buffer;
  buffer << in.rdbuf();
  const Json stored = Json::parse(buffer.str(), nullptr, false);
  if (stored.is_object()) {
    for (const auto& [key, value] : stored.items()) {
      if (value.is_string()) values_[key] = value.get<std::string>();
    }
    return;
  }
  // Keep the damaged file for the user instead of overwriting it with defaults.
  const auto stamp = time::formatIso(time::SystemClock().now());
  std::error_code ignored;
  std::filesystem::rename(file_, file_.string() + ".damaged-" + stamp, ignored);
}

void FilePreferenceStore::save() const {
  Json document = Json::object();
  for (const auto& [key, value] : values_) document[key] = value;
  writeAtomically(file_, document.dump(2, ' ', false, Json::error_handler_t::replace));
}

std::optional<std::string> FilePreferenceStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void FilePreferenceStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  const auto previous = values_.find(key);
  const std::optional<std::string> before =
      previous == values_.end() ? std::nullopt : std::optional(previous->second);
  values_[key] = value;
  try {
    save();
  } catch (...) {
    // The stored file is unchanged, so memory must not claim otherwise.
    if (before) {
      values_[key] = *before;
    } else {
      values_.erase(key);
    }
    throw;
  }
}

void FilePreferenceStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (values_.erase(key) > 0) save();
}

std::filesystem::path defaultPreferenceFile() {
  return configHome() / "com.tessaly.desktop" / "preferences.json";
}

}  // namespace velmora
