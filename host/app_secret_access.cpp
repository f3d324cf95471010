#include "host/app_secret_access.hpp"

#include "host/secret_access.hpp"

namespace velmora::host {

// Inside the class, SecretAccess names the app's base class; the host's rules are
// host::SecretAccess.

AppSecretAccess::AppSecretAccess(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}

std::optional<std::string> AppSecretAccess::read(const std::string& name) {
  return host::SecretAccess(*store_).read(name);
}

void AppSecretAccess::write(const std::string& name, const std::string& value) {
  host::SecretAccess(*store_).write(name, value);
}

void AppSecretAccess::remove(const std::string& name) {
  host::SecretAccess(*store_).remove(name);
}

}  // namespace velmora::host
