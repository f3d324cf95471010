#pragma once

#include <optional>
#include <string>

namespace velmora {

// The per-user key-value store for settings and the activity log ("tessaly.<name>.v1" keys,
// text values). Safe to call from several threads.
class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  virtual std::optional<std::string> get(const std::string& key) const = 0;
  // Throws velmora::Error when the value cannot be stored.
  virtual void set(const std::string& key, const std::string& value) = 0;
  virtual void remove(const std::string& key) = 0;
};

}  // namespace velmora
