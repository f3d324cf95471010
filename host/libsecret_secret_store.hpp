#pragma once

#include "host/secret_store.hpp"

namespace velmora::host {

// The secret store over the freedesktop Secret Service (GNOME Keyring, KWallet and others),
// through libsecret. One item per secret with the attributes service = "com.tessaly.desktop"
// and account = the name; new items go to the default collection. Items are matched by these
// two attributes alone, so entries written by other tools in the same form are found.
//
// A collection that is locked is unlocked first, which may show the desktop's unlock prompt
// and block until it is answered; the calls run on the caller's thread.
class LibsecretSecretStore final : public SecretStore {
 public:
  std::optional<std::string> read(const std::string& name) override;
  void write(const std::string& name, const std::string& value) override;
  void remove(const std::string& name) override;
};

}  // namespace velmora::host
