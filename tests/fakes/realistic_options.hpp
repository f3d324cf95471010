#pragma once

#include <optional>

#include "base/json.hpp"

namespace velmora::fakes {

// How the realistic model server behaves: the speeds and limits of a real one. The defaults are
// a machine with a GPU.
struct RealisticOptions {
  double readTokensPerSecond = 1500;  // reading the prompt
  double writeTokensPerSecond = 60;   // writing the answer
  int defaultContext = 4096;          // the window when a request sends no options.num_ctx
  int modelContextLength = 131072;    // the model's own limit, reported by /api/show
  int loadMilliseconds = 2000;        // loading the model into memory
  // Every wait is the simulated time divided by this; reported durations stay simulated.
  double timeScale = 1;
  bool ignoreStream = false;  // answer with one JSON object whatever `stream` asks

  static RealisticOptions cpu();  // a laptop without a GPU: reads 25 tokens/s, writes 8
  static RealisticOptions gpu();  // reads 1,500 tokens/s, writes 60
};

// Throws std::invalid_argument with a sentence when a value is out of range.
void checkRealisticOptions(const RealisticOptions& options);

// {"preset": "cpu"|"gpu", "readTokensPerSecond": .., "writeTokensPerSecond": ..,
//  "defaultContext": .., "modelContextLength": .., "loadMilliseconds": .., "timeScale": ..,
//  "ignoreStream": ..}: the preset (default "gpu") with the members given on top. Throws
// std::invalid_argument with a sentence on an unknown member, preset or value.
RealisticOptions realisticOptionsFromJson(const Json& options);

// The script's "realistic" member read as options; nothing when the script has none.
std::optional<RealisticOptions> realisticOptionsFromScript(const Json& script);

}  // namespace velmora::fakes
