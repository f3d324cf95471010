// host-command NAME [JSON-ARGS]: runs one host command in a fresh process, against the real
// Secret Service, and prints {"ok":true,"data":...} or {"ok":false,"error":"..."}. Exit status
// 0 on success, 1 on an error result, 2 on bad usage.
#include <iostream>

#include "base/json.hpp"
#include "host/host_commands.hpp"
#include "host/libsecret_secret_store.hpp"

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: host-command NAME [JSON-ARGS]\n";
    return 2;
  }
  Json args = Json::object();
  if (argc == 3) {
    try {
      args = Json::parse(argv[2]);
    } catch (const std::exception& error) {
      std::cerr << "host-command: the arguments are not JSON: " << error.what() << "\n";
      return 2;
    }
  }
  host::LibsecretSecretStore store;
  host::PendingOAuthListener listener;
  const host::HostCommands commands(store, listener);
  const host::HostResult result = commands.dispatch(argv[1], args);
  Json line = Json::object();
  line["ok"] = result.ok;
  if (result.ok) {
    line["data"] = result.data;
  } else {
    line["error"] = result.error;
  }
  std::cout << line.dump() << "\n";
  return result.ok ? 0 : 1;
}
