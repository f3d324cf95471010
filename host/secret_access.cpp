/*
 * Enforces the host's rules around a SecretStore. Each operation checks the name first, and write
 * also checks the value before the store is touched. Store failures are rethrown as SecretError
 * with the "secure storage error: " prefix.
 */
#include "host/secret_access.hpp"

#include "base/utf8.hpp"

namespace velmora::host {
namespace {

void requireValidName(std::string_view name) {
  if (!isValidSecretName(name)) throw SecretError("invalid secret name");
}

// Being noreturn lets read's catch path end without a return statement.
[[noreturn]] void storageError(const std::string& description) {
  throw SecretError("secure storage error: " + description);
}

}  // namespace

bool isValidSecretName(std::string_view name) {
  // The limit is counted in bytes. Uppercase letters are refused, so "Token" is invalid while
  // "token_1" is fine.
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

std::optional<std::string> SecretAccess::read(const std::string& name) const {
  requireValidName(name);
  try {
    return store_.read(name);
  } catch (const SecretStoreFailure& failure) {
    storageError(failure.what());
  }
}

void SecretAccess::write(const std::string& name, const std::string& value) const {
  requireValidName(name);
  // Values are text; the store never holds bytes that are not.
  if (!utf8::isValid(value)) storageError("Data is not UTF-8 encoded");
  // Characters outside the Basic Multilingual Plane count as two units. For example, 700 four-byte
  // characters are 1400 units and are refused, even though they are only 700 characters.
  if (utf8::countUtf16Units(value) > kMaxSecretValueUtf16Units) {
    storageError("Attribute 'password' is longer than platform limit of " +
                 std::to_string(kMaxSecretValueUtf16Units) + " chars");
  }
  try {
    store_.write(name, value);
  } catch (const SecretStoreFailure& failure) {
    storageError(failure.what());
  }
}

void SecretAccess::remove(const std::string& name) const {
  requireValidName(name);
  try {
    store_.remove(name);
  } catch (const SecretStoreFailure& failure) {
    storageError(failure.what());
  }
}

}  // namespace velmora::host
