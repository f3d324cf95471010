#pragma once

#include <filesystem>
#include <map>
#include <mutex>

#include "base/preference_store.hpp"

namespace velmora {

// Preferences as one JSON object in a file. Every change rewrites the file through a
// temporary file that is flushed and renamed, so a crash never leaves half a file. A file
// that cannot be read as such an object is renamed aside (never overwritten unread) and the
// store starts empty.
class FilePreferenceStore final : public PreferenceStore {
 public:
  explicit FilePreferenceStore(std::filesystem::path file);

  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

 private:
  void load();
  void save() const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

// $XDG_CONFIG_HOME (else ~/.config) / com.tessaly.desktop / preferences.json
std::filesystem::path defaultPreferenceFile();

}  // namespace velmora
