#pragma once

#include <filesystem>
#include <mutex>

#include "base/preference_file.hpp"
#include "base/preference_store.hpp"

namespace velmora {

// Preferences as one JSON object in a file that several processes (the window, velmora-cli)
// share. Every change is a read-modify-write of the one key it changes under a lock file beside
// it, on the file as it is then, and rewrites the file through a temporary file that is flushed
// and renamed, so a crash never leaves half a file and no process undoes another's change.
// Reads re-read the file whenever another write has replaced it. A file that cannot be read as
// such an object is renamed aside (never overwritten unread) and reads as empty.
class FilePreferenceStore final : public PreferenceStore {
 public:
  explicit FilePreferenceStore(std::filesystem::path file);

  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;
  void update(const std::string& key, const ValueChange& change) override;

 private:
  // Makes a key's new value from its current one; nothing removes the key.
  using KeyChange =
      std::function<std::optional<std::string>(const std::optional<std::string>& current)>;

  // Makes this process's copy the file now in place.
  void refresh() const;
  // Under the lock: the file now in place, a damaged one set aside first.
  preference_file::Contents readLocked() const;
  // One locked read-modify-write of one key.
  void changeKey(const std::string& key, const KeyChange& makeValue);

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  // The copy of the file last read or written, and which file that was.
  mutable preference_file::Contents copy_;
};

// $XDG_CONFIG_HOME (else the home folder's .config) / com.tessaly.desktop / preferences.json.
// Throws velmora::Error when there is no home folder to keep them in: a shared folder would let
// another user plant them.
std::filesystem::path defaultPreferenceFile();

}  // namespace velmora
