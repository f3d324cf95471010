#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace velmora::ai {

// Cuts a body into lines as its pieces arrive; a line may span several pieces.
class LineSplitter {
 public:
  // Calls onLine with every line the piece completes, without its "\n".
  template <typename OnLine>
  void feed(std::string_view piece, OnLine&& onLine) {
    for (std::size_t end = piece.find('\n'); end != std::string_view::npos;
         end = piece.find('\n')) {
      pending_.append(piece.substr(0, end));
      onLine(std::string_view(pending_));
      pending_.clear();
      piece.remove_prefix(end + 1);
    }
    pending_.append(piece);
  }

  // What came after the last "\n"; the splitter is empty afterwards.
  std::string takeRest() { return std::exchange(pending_, std::string()); }

 private:
  std::string pending_;
};

}  // namespace velmora::ai
