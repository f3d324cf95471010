// Standalone fake model server: answers from a JSON script, so end-to-end tests and a person
// without a model server can run Velmora. A script with a "realistic" member gets a server that
// is as slow and as limited as a real one.
//   fake-model-server --script FILE [--port N]
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "tests/fakes/fake_model_server.hpp"
#include "tests/fakes/stop_signals.hpp"

namespace {

int usage() {
  std::cerr << "usage: fake-model-server --script FILE [--port N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scriptPath;
  int port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--script") {
      scriptPath = argv[i + 1];
    } else if (option == "--port") {
      try {
        port = std::stoi(argv[i + 1]);
      } catch (const std::exception&) {
        return usage();
      }
    } else {
      return usage();
    }
  }
  if (scriptPath.empty()) return usage();
  std::ifstream file(scriptPath);
  const velmora::Json script = velmora::Json::parse(file, nullptr, false, true);
  if (!file || script.is_discarded() || !script.is_object()) {
    std::cerr << "fake-model-server: " << scriptPath << " is not a readable JSON script\n";
    return 1;
  }
  const velmora::fakes::StopSignals stop;
  try {
    const auto realistic = velmora::fakes::realisticOptionsFromScript(script);
    auto server = realistic ? std::make_unique<velmora::fakes::FakeModelServer>(*realistic, port)
                            : std::make_unique<velmora::fakes::FakeModelServer>(port);
    server->loadScript(script);
    std::cout << server->baseUrl() << std::endl;
    stop.wait();
  } catch (const std::exception& error) {
    std::cerr << "fake-model-server: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
