#pragma once

#include <filesystem>
#include <optional>

namespace velmora {

// The person's home folder: $HOME, else the home the user database gives this user. Nothing
// when neither names one.
std::optional<std::filesystem::path> homeDirectory();

}  // namespace velmora
