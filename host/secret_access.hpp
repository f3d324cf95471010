#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "host/secret_store.hpp"

namespace velmora::host {

// A failed secret operation. what() is the host's error text: "invalid secret name" or
// "secure storage error: " followed by the store's description. Never holds a secret value.
class SecretError : public Error {
 public:
  using Error::Error;
};

// 1 to 64 bytes, each "a"-"z", "0"-"9", "-", "." or "_".
bool isValidSecretName(std::string_view name);

// A value may hold at most this many UTF-16 code units on every platform, so an entry written
// here can move to another platform's credential store unchanged.
inline constexpr std::size_t kMaxSecretValueUtf16Units = 1280;

// The three secret operations with the host's rules: the name is checked before the store is
// touched, an over-long value is refused before anything is written, and every store failure
// becomes "secure storage error: <description>". The host keeps no copy of any secret.
class SecretAccess {
 public:
  explicit SecretAccess(SecretStore& store) : store_(store) {}

  // The value, or nothing when the name has no entry.
  std::optional<std::string> read(const std::string& name) const;
  // Creates or replaces the entry; the value is stored exactly as given (also when empty).
  void write(const std::string& name, const std::string& value) const;
  // Removing a name without an entry succeeds.
  void remove(const std::string& name) const;

 private:
  SecretStore& store_;
};

}  // namespace velmora::host
