#include "cli/status_line.hpp"

namespace velmora::cli {
namespace {

// "Your AI is thinking (9 s)" is in the stage "Your AI is thinking".
std::string stageOf(const std::string& text) {
  return text.substr(0, text.find(" ("));
}

}  // namespace

void StatusLine::show(const std::string& text) {
  if (inPlace_) {
    out_ << "\r\033[K  " << text << std::flush;
    open_ = true;
    return;
  }
  const std::string stage = stageOf(text);
  if (stage == lastStage_) return;
  lastStage_ = stage;
  out_ << "  " << text << "\n" << std::flush;
}

void StatusLine::clear() {
  lastStage_.clear();
  if (!open_) return;
  out_ << "\r\033[K" << std::flush;
  open_ = false;
}

}  // namespace velmora::cli
