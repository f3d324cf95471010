// velmora, the desktop program. For now it runs only the self-test: with TESSALY_SELFTEST set
// (an empty value counts) it checks the encrypted cache and the secret store, prints one JSON
// line and exits 0 or 1. The window comes in a later version. Reads no arguments, needs no
// display.
#include <iostream>

#include "host/data_directory.hpp"
#include "host/libsecret_secret_store.hpp"
#include "host/self_test.hpp"

int main() {
  using namespace velmora::host;
  if (selfTestRequested()) {
    const auto directory = userDataDirectory();
    if (!directory) {
      std::cerr << "velmora: cannot find the per-user data directory; set HOME or XDG_DATA_HOME\n";
      return 1;
    }
    LibsecretSecretStore store;
    return runSelfTest(std::cout, SecretAccess(store), *directory);
  }
  std::cerr << "velmora: the desktop window is not part of this build yet; use velmora-cli "
               "serve (the page in your browser) or velmora-cli chat (the terminal).\n";
  return 2;
}
