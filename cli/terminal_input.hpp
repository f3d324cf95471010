#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::cli {

// Lines typed at the program's input, read only when they have arrived, so the terminal can
// watch for /cancel and Ctrl-C while a request runs or a card waits for its answer. Nothing is
// read between calls (an editor started meanwhile has the terminal to itself).
class TerminalInput {
 public:
  // A line longer than this is cut there and the rest of it skipped.
  static constexpr std::size_t kMaxLineBytes = 1024 * 1024;

  explicit TerminalInput(int fd) : fd_(fd) {}

  // The next whole line (without its line end), waiting at most `wait` for input to arrive.
  // Nothing when none has come yet or the input has ended; a last line without a line end
  // counts once the input ends.
  std::optional<std::string> nextLine(std::chrono::milliseconds wait);
  // Reads what has arrived without waiting and takes out the first line that reads `line`
  // after trimming; false when there is none.
  bool takeLine(std::string_view line);
  // True once the input has ended and every line before the end has been taken.
  bool ended() const { return ended_ && lines_.empty(); }

 private:
  // Reads whatever is there after waiting at most `wait`; splits it into lines.
  void readAvailable(std::chrono::milliseconds wait);
  void addBytes(std::string_view bytes);

  int fd_;
  std::string partial_;
  bool skippingRest_ = false;
  bool ended_ = false;
  std::deque<std::string> lines_;
};

}  // namespace velmora::cli
