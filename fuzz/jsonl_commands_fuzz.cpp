// `velmora-cli chat --jsonl` reading a script: lines of any bytes, commands with any arguments,
// through the real command table on the demo mailbox (the model is never reachable, so a
// request's turn ends at once). The reader answers every line and never crashes.
#include <sstream>

#include "cli/jsonl_front_end.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/offline_app.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::fuzz::OfflineApp& app = velmora::fuzz::OfflineApp::instance();
  std::istringstream in{std::string(velmora::fuzz::bytesOf(data, size))};
  std::ostringstream out;
  velmora::cli::JsonlFrontEnd(app.shell, app.feed, app.commands, out).run(in);
  app.settle();
  return 0;
}
