#include "mail/quoted_text.hpp"

#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "mail/ascii_scan.hpp"
#include "mail/text_lines.hpp"

namespace velmora {
namespace {

bool isQuoteHeader(std::string_view trimmedLine) {
  static const Regex kWroteLine(R"(^On .{5,200} wrote:$)");
  // The lookbehind only skips starts inside a run of hyphens, where no new match can begin,
  // so a long run of hyphens is read once instead of once per hyphen.
  static const Regex kOriginalMessage(R"((?<!-)-{2,}\s*Original Message\s*-{2,})");
  static const Regex kUnderscoreRule(R"(^_{10,}$)");
  static const Regex kFromLine(R"(^From:\s.+)");
  if (trimmedLine.empty()) return false;
  // The first character rules out most lines without running a pattern; a long newsletter
  // has thousands of lines.
  const char first = ascii::toLower(trimmedLine.front());
  return (first == 'o' && kWroteLine.test(trimmedLine)) ||
         (first == '_' && kUnderscoreRule.test(trimmedLine)) ||
         (first == 'f' && kFromLine.test(trimmedLine)) ||
         (trimmedLine.find("--") != std::string_view::npos && kOriginalMessage.test(trimmedLine));
}

}  // namespace

std::string stripQuotedText(std::string_view text) {
  std::vector<std::string_view> kept;
  bool keptWriting = false;  // a non-blank line of the writer's own has been kept
  for (const std::string_view line : splitLines(text)) {
    const std::string_view trimmed = text::trim(line);
    if (keptWriting && isQuoteHeader(trimmed)) break;
    if (trimmed.starts_with('>')) continue;
    kept.push_back(line);
    keptWriting = keptWriting || !trimmed.empty();
  }
  return joinLines(kept);
}

}  // namespace velmora
