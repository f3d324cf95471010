#include "mail/message/quoted_text.hpp"

#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "mail/message/ascii_scan.hpp"
#include "mail/message/text_lines.hpp"

namespace velmora {
namespace {

// "From: ..." at the start of a line, as a forwarded or quoted header block opens; an indented
// one is part of the text (a delivery report's copy of the headers).
bool isFromLine(std::string_view line) {
  static const Regex kFromLine(R"(^From:\s.+)");
  return !line.empty() && ascii::toLower(line.front()) == 'f' && kFromLine.test(text::trim(line));
}

// A rule of underscores opens the quoted message only when its header block follows; alone it
// is a divider inside the writer's text.
bool isUnderscoreRule(const std::vector<std::string_view>& lines, std::size_t at) {
  static const Regex kUnderscoreRule(R"(^_{10,}$)");
  const std::string_view trimmed = text::trim(lines[at]);
  if (trimmed.empty() || trimmed.front() != '_' || !kUnderscoreRule.test(trimmed)) return false;
  std::size_t next = at + 1;
  while (next < lines.size() && text::trim(lines[next]).empty()) ++next;
  return next < lines.size() && isFromLine(lines[next]);
}

bool isQuoteHeader(const std::vector<std::string_view>& lines, std::size_t at) {
  static const Regex kWroteLine(R"(^On .{5,200} wrote:$)");
  // The lookbehind only skips starts inside a run of hyphens, where no new match can begin,
  // so a long run of hyphens is read once instead of once per hyphen.
  static const Regex kOriginalMessage(R"((?<!-)-{2,}\s*Original Message\s*-{2,})");
  const std::string_view trimmedLine = text::trim(lines[at]);
  if (trimmedLine.empty()) return false;
  // The first character rules out most lines without running a pattern; a long newsletter
  // has thousands of lines.
  const char first = ascii::toLower(trimmedLine.front());
  return (first == 'o' && kWroteLine.test(trimmedLine)) ||
         (first == '_' && isUnderscoreRule(lines, at)) || isFromLine(lines[at]) ||
         (trimmedLine.find("--") != std::string_view::npos && kOriginalMessage.test(trimmedLine));
}

}  // namespace

std::string stripQuotedText(std::string_view text) {
  const std::vector<std::string_view> lines = splitLines(text);
  std::vector<std::string_view> kept;
  bool keptWriting = false;  // a non-blank line of the writer's own has been kept
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string_view trimmed = text::trim(lines[at]);
    if (keptWriting && isQuoteHeader(lines, at)) break;
    if (trimmed.starts_with('>')) continue;
    kept.push_back(lines[at]);
    keptWriting = keptWriting || !trimmed.empty();
  }
  return joinLines(kept);
}

}  // namespace velmora
