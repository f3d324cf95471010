#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

// Which positions of a numbered list of `size` emails a message points at ("delete 2 and 5",
// "the last three", "emails 3-6", "everything except the first", "the odd ones", "the second
// and fourth"). Sorted and distinct; nothing when the message is not plainly one such reading,
// names a second action, has numbers outside the words read, or points past the list.
std::optional<std::vector<std::int64_t>> parsePositionReference(std::string_view message,
                                                                std::optional<std::int64_t> size);

}  // namespace velmora
