/*
 * Makes the short preview text for a list row. fromText collapses white space and cuts the result
 * to kCharacters. withoutOpenMarkup runs on a cut HTML body before it is converted to text, so
 * that half a tag, an unclosed script, style or head, or a half character reference does not reach
 * the preview.
 */
#include "mail/imap/imap_snippet.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "mail/message/ascii_scan.hpp"

namespace velmora::imap_snippet {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Where the last "<name" that opens such an element (not "<header" for "head") starts, or npos.
std::size_t lastOpening(std::string_view html, std::string_view name) {
  // Scans '<' from the end backwards; the lt == 0 case ends the loop so that lt - 1 cannot wrap
  // around.
  for (std::size_t lt = html.rfind('<'); lt != npos;
       lt = lt == 0 ? npos : html.rfind('<', lt - 1)) {
    const std::size_t after = lt + 1 + name.size();
    if (ascii::matchesAt(html, lt + 1, name) &&
        (after == html.size() || !ascii::isWordChar(html[after]))) {
      return lt;
    }
  }
  return npos;
}

bool closedAfter(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t lt = html.find("</", from); lt != npos; lt = html.find("</", lt + 2)) {
    if (ascii::matchesAt(html, lt + 2, name)) return true;
  }
  return false;
}

}  // namespace

std::string fromText(std::string_view text) {
  const std::string valid = utf8::sanitize(text);
  std::string collapsed;
  bool spaceBefore = false;
  // Enough bytes for kCharacters characters of any width, so a long text stops early.
  for (std::size_t offset = 0; offset < valid.size() && collapsed.size() < 4 * kCharacters;) {
    const std::size_t start = offset;
    // decodeAt advances offset past one code point. Leading white space is dropped because
    // spaceBefore is only set once something has been collected, and trailing white space is never
    // appended. For example, "  a \n b " becomes "a b".
    if (text::isJsWhitespace(utf8::decodeAt(valid, offset))) {
      spaceBefore = !collapsed.empty();
      continue;
    }
    if (spaceBefore) collapsed += ' ';
    spaceBefore = false;
    collapsed.append(valid, start, offset - start);
  }
  return std::string(text::trimEnd(utf8::firstCodePoints(collapsed, kCharacters)));
}

std::string withoutOpenMarkup(std::string_view html) {
  std::size_t end = html.size();
  const std::size_t lastTag = html.rfind('<');
  // A '<' with no '>' after it is a tag the cut split, so the text ends before it.
  if (lastTag != npos && html.find('>', lastTag) == npos) end = lastTag;
  for (const std::string_view name : std::array<std::string_view, 3>{"script", "style", "head"}) {
    const std::size_t opening = lastOpening(html.substr(0, end), name);
    if (opening != npos && !closedAfter(html, opening, name)) end = opening;
  }
  // Cuts a trailing run like "&am" or "&#3". A lone final '&' is cut too, since all_of holds on an
  // empty range. "a & b" stays, because it contains a space.
  const std::size_t amp = html.substr(0, end).rfind('&');
  if (amp != npos && std::all_of(html.begin() + static_cast<std::ptrdiff_t>(amp) + 1,
                                 html.begin() + static_cast<std::ptrdiff_t>(end),
                                 [](char c) { return ascii::isWordChar(c) || c == '#'; })) {
    end = amp;
  }
  return std::string(html.substr(0, end));
}

}  // namespace velmora::imap_snippet
