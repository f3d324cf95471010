#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace velmora {

// Remembers the first occurrence of something at or after a position. A scanner that asks
// for rising positions then reads each byte once, which keeps it linear on hostile input
// such as a long run of "<" with no ">" or an opening tag that is never closed.
class ForwardSearch {
 public:
  struct Found {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  using Finder = std::function<std::optional<Found>(std::size_t from)>;

  explicit ForwardSearch(Finder finder) : finder_(std::move(finder)) {}

  std::optional<Found> from(std::size_t position) {
    const bool stillFirst =
        searched_ && position >= searchedFrom_ && (!found_ || position <= found_->begin);
    if (!stillFirst) {
      found_ = finder_(position);
      searchedFrom_ = position;
      searched_ = true;
    }
    return found_;
  }

 private:
  Finder finder_;
  bool searched_ = false;
  std::size_t searchedFrom_ = 0;
  std::optional<Found> found_;
};

}  // namespace velmora
