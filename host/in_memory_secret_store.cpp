/*
 * Keeps secrets in a map guarded by one mutex. Optional failure texts make reads, or writes and
 * removals, throw SecretStoreFailure while they are set.
 */
#include "host/in_memory_secret_store.hpp"

namespace velmora::host {

std::optional<std::string> InMemorySecretStore::read(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (readFailure_) throw SecretStoreFailure(*readFailure_);
  const auto found = entries_.find(name);
  // An unknown name is not a failure: it reads as nothing.
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void InMemorySecretStore::write(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  if (writeFailure_) throw SecretStoreFailure(*writeFailure_);
  entries_[name] = value;
}

void InMemorySecretStore::remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Removals share the write failure, and removing an unknown name does nothing.
  if (writeFailure_) throw SecretStoreFailure(*writeFailure_);
  entries_.erase(name);
}

void InMemorySecretStore::failReads(std::optional<std::string> description) {
  std::lock_guard lock(mutex_);
  readFailure_ = std::move(description);
}

void InMemorySecretStore::failWrites(std::optional<std::string> description) {
  std::lock_guard lock(mutex_);
  writeFailure_ = std::move(description);
}

std::map<std::string, std::string> InMemorySecretStore::entries() const {
  std::lock_guard lock(mutex_);
  // A copy is returned under the lock, so the caller can inspect it while other threads keep
  // changing the store.
  return entries_;
}

}  // namespace velmora::host
