// velmora, the desktop program: one window with the page. With TESSALY_SELFTEST set (an empty
// value counts) it checks the encrypted cache and the secret store instead, prints one JSON
// line and exits 0 or 1, before touching any display. Reads no arguments.
#include <iostream>

#include "host/data_directory.hpp"
#include "host/desktop/desktop_app.hpp"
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
  return desktop::runDesktop();
}
