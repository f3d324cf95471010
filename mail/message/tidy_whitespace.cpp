#include "mail/message/tidy_whitespace.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velmora {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// A run of spaces and tabs not followed by a line feed: one space for two or more.
void appendBlanks(std::string& out, std::string_view blanks) {
  out.append(blanks.size() >= 2 ? std::string_view(" ") : blanks);
}

}  // namespace

std::string tidyWhitespace(std::string_view text) {
  // One pass over each run of spaces, tabs and line feeds. Blanks before a line feed go; once
  // they are gone the run's line feeds stand together, so they collapse to at most two; the
  // blanks after the last line feed collapse like any run of blanks.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (!isBlank(text[i]) && text[i] != '\n') {
      out += text[i++];
      continue;
    }
    const std::size_t runEnd = std::min(text.find_first_not_of(" \t\n", i), text.size());
    const std::string_view run = text.substr(i, runEnd - i);
    const std::size_t lastFeed = run.rfind('\n');
    if (lastFeed == std::string_view::npos) {
      appendBlanks(out, run);
    } else {
      const auto feeds = std::count(run.begin(), run.end(), '\n');
      out.append(std::min<std::size_t>(static_cast<std::size_t>(feeds), 2), '\n');
      appendBlanks(out, run.substr(lastFeed + 1));
    }
    i += run.size();
  }
  return std::string(text::trim(out));
}

}  // namespace velmora
