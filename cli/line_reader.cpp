/*
 * Reads one line of bounded length straight from the stream buffer, skipping the rest of any line
 * longer than maxBytes.
 */
#include "cli/line_reader.hpp"

namespace velmora::cli {

std::optional<InputLine> readLine(std::istream& in, std::size_t maxBytes) {
  InputLine line;
  std::streambuf* buffer = in.rdbuf();
  bool readAny = false;
  for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
    readAny = true;
    if (c == '\n') return line;
    if (line.tooLong) continue;
    // With maxBytes 3, "abcd\n" gives an empty text marked tooLong; a last line without a newline
    // is still returned.
    if (line.text.size() == maxBytes) {
      line.tooLong = true;
      line.text.clear();
      continue;
    }
    line.text.push_back(static_cast<char>(c));
  }
  if (!readAny) return std::nullopt;
  return line;
}

}  // namespace velmora::cli
