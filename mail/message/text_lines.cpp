/*
 * Splits text into line views, joins lines with line feeds and maps every line end to a line feed.
 */
#include "mail/message/text_lines.hpp"

namespace velmora {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos;) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The piece after the last line feed is always added, so "" gives one empty line and "a\n" gives
  // "a" and "".
  lines.push_back(text.substr(start));
  return lines;
}

std::string joinLines(const std::vector<std::string_view>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string normalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      // A CR followed by LF yields one feed, so "\r\r\n" becomes two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

}  // namespace velmora
