#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::host {

// A failure of the platform's secret store. what() is the store's description of it, one of:
//   "Couldn't access platform secure storage: <system text>"  (no store, or locked for good)
//   "Platform secure storage failure: <system text>"          (the store reported an error)
//   "Entry is matched by <count> credentials: [<entries>]"    (several items have the name)
//   "Data is not UTF-8 encoded"                               (a stored value is not text)
// It never holds a secret value.
class SecretStoreFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The platform's secret store: one entry per name (service "com.tessaly.desktop", account = the
// name). Implementations take names and values as given; the name rule and the value limit are
// SecretAccess's. Operations may block (a store may ask the user to unlock it) and throw
// SecretStoreFailure. Safe to call from several threads.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The entry's value, or nothing when there is no entry.
  virtual std::optional<std::string> read(const std::string& name) = 0;
  // Creates the entry or replaces its value.
  virtual void write(const std::string& name, const std::string& value) = 0;
  // Removes the entry; a name without an entry is not a failure.
  virtual void remove(const std::string& name) = 0;
};

}  // namespace velmora::host
