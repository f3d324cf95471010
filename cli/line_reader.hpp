#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

namespace velmora::cli {

struct InputLine {
  std::string text;
  bool tooLong = false;  // the rest of an over-long line was skipped
};

// Reads lines of at most maxBytes, so one enormous line cannot exhaust memory. Returns
// nothing at the end of input.
std::optional<InputLine> readLine(std::istream& in, std::size_t maxBytes);

}  // namespace velmora::cli
