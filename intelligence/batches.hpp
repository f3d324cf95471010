#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora {

// Consecutive runs of at most `size` items; the last may be shorter.
template <typename Item>
std::vector<std::vector<Item>> inBatches(const std::vector<Item>& items, std::size_t size) {
  std::vector<std::vector<Item>> batches;
  const std::size_t step = std::max<std::size_t>(size, 1);
  for (std::size_t start = 0; start < items.size(); start += step) {
    const std::size_t end = std::min(items.size(), start + step);
    batches.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(start),
                         items.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return batches;
}

// Model exchanges of one operation that run at once.
inline constexpr std::size_t kModelCallsAtOnce = 2;

}  // namespace velmora
