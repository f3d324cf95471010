#include "mail/message/signature.hpp"

#include <algorithm>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "mail/message/ascii_scan.hpp"
#include "mail/message/text_lines.hpp"

namespace velmora {
namespace {

bool isSentFromDevice(std::string_view line) {
  static const Regex kSentFrom(R"(^Sent from my (iPhone|iPad|Android|BlackBerry|phone))");
  const std::string_view trimmed = text::trim(line);
  // Checking the first character spares the pattern on almost every line.
  return !trimmed.empty() && ascii::toLower(trimmed.front()) == 's' && kSentFrom.test(trimmed);
}

}  // namespace

std::string stripSignature(std::string_view text) {
  std::vector<std::string_view> kept;
  bool keptWriting = false;
  for (const std::string_view line : splitLines(text)) {
    // A marker with nothing above it opens the message; what follows is all there is to read.
    if (keptWriting && (line == "-- " || line == "--")) break;
    kept.push_back(line);
    keptWriting = keptWriting || !text::trim(line).empty();
  }
  std::erase_if(kept, isSentFromDevice);
  return joinLines(kept);
}

}  // namespace velmora
