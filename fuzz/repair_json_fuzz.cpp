// repairJson on any text: never crashes, and whatever it gives back parses.
#include <cstdlib>

#include "ai/repair_json.hpp"
#include "base/json.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<std::string> repaired =
      velmora::ai::repairJson(velmora::fuzz::bytesOf(data, size));
  if (repaired && velmora::Json::parse(*repaired, nullptr, false).is_discarded()) std::abort();
  return 0;
}
