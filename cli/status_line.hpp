#pragma once

#include <ostream>
#include <string>

namespace velmora::cli {

// What the model is doing, under the working line. On a terminal it is one line rewritten in
// place; anywhere else (a pipe, a log) a line is printed only when the stage changes, so the
// seconds and tokens counting up do not fill the output.
class StatusLine {
 public:
  StatusLine(std::ostream& out, bool inPlace) : out_(out), inPlace_(inPlace) {}

  void show(const std::string& text);
  // Takes the line away before anything else is printed.
  void clear();

 private:
  std::ostream& out_;
  bool inPlace_;
  bool open_ = false;
  std::string lastStage_;
};

}  // namespace velmora::cli
