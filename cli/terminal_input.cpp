/*
 * Splits what the input descriptor delivers into lines, reading only inside nextLine and takeLine,
 * and only after poll reports data. partial_ holds the unfinished line and lines_ the finished
 * ones. skippingRest_ marks an over-long line whose rest is being dropped. End of input sets
 * ended_ and queues any unfinished line.
 */
#include "cli/terminal_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/text.hpp"

namespace velmora::cli {

std::optional<std::string> TerminalInput::nextLine(std::chrono::milliseconds wait) {
  if (lines_.empty() && !ended_) readAvailable(wait);
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

bool TerminalInput::takeLine(std::string_view line) {
  // Reads without waiting, so a line typed earlier is found among others; the other lines stay
  // queued in order.
  if (!ended_) readAvailable(std::chrono::milliseconds(0));
  const auto found = std::find_if(lines_.begin(), lines_.end(), [line](const std::string& typed) {
    return text::trim(typed) == line;
  });
  if (found == lines_.end()) return false;
  lines_.erase(found);
  return true;
}

void TerminalInput::readAvailable(std::chrono::milliseconds wait) {
  pollfd watched{fd_, POLLIN, 0};
  // A signal ends the wait early (poll is never restarted), so Ctrl-C is seen at once.
  const int ready = ::poll(&watched, 1, static_cast<int>(wait.count()));
  // A timeout, a signal or a poll error all return with nothing read.
  if (ready <= 0) return;
  char buffer[64 * 1024];
  const ssize_t received = ::read(fd_, buffer, sizeof buffer);
  if (received < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // Zero bytes means end of input, and any read error other than EINTR or EAGAIN is treated as the
  // end too.
  if (received <= 0) {
    ended_ = true;
    if (!partial_.empty() && !skippingRest_) lines_.push_back(std::move(partial_));
    partial_.clear();
    return;
  }
  addBytes({buffer, static_cast<std::size_t>(received)});
}

void TerminalInput::addBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!skippingRest_) {
      // Takes only what still fits: with 1,048,570 bytes held and a 10-byte piece, 6 bytes are
      // appended.
      partial_.append(piece.substr(0, kMaxLineBytes - partial_.size()));
      // A full line with no newline yet is queued now, and everything up to the next newline is
      // dropped.
      if (partial_.size() == kMaxLineBytes && end == std::string_view::npos) {
        lines_.push_back(std::move(partial_));
        partial_.clear();
        skippingRest_ = true;
      }
    }
    if (end == std::string_view::npos) return;
    if (skippingRest_) {
      // This newline ends the skipped tail; the cut line was queued already.
      skippingRest_ = false;
    } else {
      // Dropping a CR before the LF makes CRLF lines come out the same as LF lines.
      if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      lines_.push_back(std::move(partial_));
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

}  // namespace velmora::cli
