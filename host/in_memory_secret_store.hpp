#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "host/secret_store.hpp"

namespace velmora::host {

// A secret store in memory, for tests and for runs that must not touch the user's keyring.
// A failure can be set for reads and for writes (store and remove) separately.
class InMemorySecretStore final : public SecretStore {
 public:
  std::optional<std::string> read(const std::string& name) override;
  void write(const std::string& name, const std::string& value) override;
  void remove(const std::string& name) override;

  // While set, reads (or writes and removals) throw SecretStoreFailure with this description.
  void failReads(std::optional<std::string> description);
  void failWrites(std::optional<std::string> description);
  std::map<std::string, std::string> entries() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
  std::optional<std::string> readFailure_;
  std::optional<std::string> writeFailure_;
};

}  // namespace velmora::host
