#pragma once

#include <string>
#include <vector>

namespace velmora::testing {

// A small valid PDF with a correct cross-reference table: one page per entry, each line of a
// page drawn as text in Helvetica. A page without lines gets a filled rectangle instead, like a
// scanned image without a text layer.
std::string buildPdf(const std::vector<std::vector<std::string>>& pages);

}  // namespace velmora::testing
