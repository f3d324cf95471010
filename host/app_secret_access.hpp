#pragma once

#include <memory>

#include "app/secret_access.hpp"
#include "host/secret_store.hpp"

namespace velmora::host {

// The app's secrets (app::SecretAccess, which AppShell and app's loadCredential,
// saveCredential and forgetCredential use) over a platform store, with the host's rules: the
// name rule, the value limit and the "secure storage error: ..." texts, thrown as
// velmora::Error. Its own library (velmora_host_app), so that programs of the host that need
// nothing of app/, like the self-test, do not link it.
class AppSecretAccess final : public app::SecretAccess {
 public:
  explicit AppSecretAccess(std::shared_ptr<SecretStore> store);

  std::optional<std::string> read(const std::string& name) override;
  void write(const std::string& name, const std::string& value) override;
  void remove(const std::string& name) override;

 private:
  std::shared_ptr<SecretStore> store_;
};

}  // namespace velmora::host
