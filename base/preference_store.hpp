#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The per-user key-value store for settings and the activity log ("tessaly.<name>.v1" keys,
// text values). Safe to call from several threads.
class PreferenceStore {
 public:
  // Makes a key's new value from its current one (nothing when the key is absent).
  using ValueChange = std::function<std::string(const std::optional<std::string>& current)>;

  virtual ~PreferenceStore() = default;
  virtual std::optional<std::string> get(const std::string& key) const = 0;
  // Throws velmora::Error when the value cannot be stored.
  virtual void set(const std::string& key, const std::string& value) = 0;
  virtual void remove(const std::string& key) = 0;
  // Replaces one key's value with what `change` makes of it, as one step no other writer (in
  // this process or another) comes between: for values built on what is stored, such as a list
  // that grows. Throws velmora::Error when the value cannot be stored.
  virtual void update(const std::string& key, const ValueChange& change) = 0;
};

}  // namespace velmora
