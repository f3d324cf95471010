#pragma once

#include <optional>
#include <string_view>

namespace velmora::ai {

enum class Refusal { kEmpty, kRefusal };

// Whether a text the model wrote for the user is empty or opens as a refusal.
std::optional<Refusal> detectRefusal(std::string_view text);

}  // namespace velmora::ai
