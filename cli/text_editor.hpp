#pragma once

#include <optional>
#include <string>

namespace velmora::cli {

// Opens the text in the person's editor ($VISUAL, else $EDITOR, else vi) and returns what they
// saved, or nothing when the editor could not run or failed.
std::optional<std::string> editInEditor(const std::string& text);

}  // namespace velmora::cli
