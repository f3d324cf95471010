/*
 * Turns an HTML body into readable plain text through a fixed series of passes over the whole
 * string; each pass is a rewriteEach over '<' whose matcher recognises one tag pattern. Searches
 * for '>', "-->" and closing tags are wrapped in ForwardSearch objects built over the same view
 * the pass scans, so their offsets match the matcher's. Entities are decoded only after all tags
 * are gone, and line ends are normalised last.
 */
#include "mail/message/html_to_text.hpp"

#include <array>
#include <optional>

#include "base/utf8.hpp"
#include "mail/message/ascii_scan.hpp"
#include "mail/message/forward_search.hpp"
#include "mail/message/html_entities.hpp"
#include "mail/message/markup_rewriter.hpp"
#include "mail/message/text_lines.hpp"

// Each step is the global replace of one tag pattern, run in order over the whole text. The
// patterns are scanned by hand (see markup_rewriter.hpp) because as regular expressions the
// ones that run to a later ">" or closing tag go quadratic on a long run of "<" or an element
// that is never closed.
namespace velmora {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The search function returns the first needle at or after `from` as begin and end offsets; text
// and needle are captured as views, so their bytes must outlive the search.
ForwardSearch searchFor(std::string_view text, std::string_view needle) {
  return ForwardSearch([text, needle](std::size_t from) -> std::optional<ForwardSearch::Found> {
    const std::size_t begin = text.find(needle, from);
    if (begin == npos) return std::nullopt;
    return ForwardSearch::Found{begin, begin + needle.size()};
  });
}

// "<name" followed by a non-word character (the pattern "<name\b" before "[^>]*>").
bool opensElement(std::string_view text, std::size_t lt, std::string_view name) {
  // The byte after the name must exist and must not be a word character: "<li>" opens an li, while
  // "<link>" does not, and neither does "<li" at the very end of the text.
  const std::size_t after = lt + 1 + name.size();
  return after < text.size() && ascii::matchesAt(text, lt + 1, name) &&
         !ascii::isWordChar(text[after]);
}

// End of "</name\s*>" at lt, or npos.
std::size_t closingTagEnd(std::string_view text, std::size_t lt, std::string_view name) {
  if (!ascii::matchesAt(text, lt, "</") || !ascii::matchesAt(text, lt + 2, name)) return npos;
  // Spaces may stand between the name and '>', so "</p >" ends at its '>', while "</pre>" checked
  // for "p" finds 'r' and gives npos.
  const std::size_t gt = ascii::skipSpaces(text, lt + 2 + name.size());
  return ascii::matchesAt(text, gt, ">") ? gt + 1 : npos;
}

// End of "</" + one of the names + "\s*>" at lt, or npos.
template <std::size_t N>
std::size_t anyClosingTagEnd(std::string_view text, std::size_t lt,
                             const std::array<std::string_view, N>& names) {
  for (const std::string_view name : names) {
    if (const std::size_t end = closingTagEnd(text, lt, name); end != npos) return end;
  }
  return npos;
}

ForwardSearch searchClosingTag(std::string_view text, std::string_view name) {
  return ForwardSearch([text, name](std::size_t from) -> std::optional<ForwardSearch::Found> {
    // Each "</" from `from` onward is tried in turn, and the first one that closes this name is
    // the match.
    for (std::size_t lt = text.find("</", from); lt != npos; lt = text.find("</", lt + 2)) {
      if (const std::size_t end = closingTagEnd(text, lt, name); end != npos) {
        return ForwardSearch::Found{lt, end};
      }
    }
    return std::nullopt;
  });
}

// "<(script|style|head)\b[^>]*>[\s\S]*?<\/\1\s*>"
std::string removeHiddenElements(std::string_view html) {
  static constexpr std::array<std::string_view, 3> kNames{"script", "style", "head"};
  ForwardSearch tagEnd = searchFor(html, ">");
  std::array<ForwardSearch, 3> closingTags{searchClosingTag(html, kNames[0]),
                                           searchClosingTag(html, kNames[1]),
                                           searchClosingTag(html, kNames[2])};
  // The searches were built over html, and rewriteEach hands that same view to the matcher, so the
  // offsets they report index the text being scanned.
  return rewriteEach(html, '<',
                     [&](std::string_view text, std::size_t lt) -> std::optional<Rewrite> {
                       for (std::size_t i = 0; i < kNames.size(); ++i) {
                         if (!opensElement(text, lt, kNames[i])) continue;
                         const auto openEnd = tagEnd.from(lt + 1 + kNames[i].size());
                         if (!openEnd) return std::nullopt;
                         const auto close = closingTags[i].from(openEnd->end);
                         // A script, style or head that is never closed is left here; removeTags
                         // later strips only its tag, so "<script>x" ends as "x".
                         if (!close) return std::nullopt;
                         return Rewrite{close->end, ""};
                       }
                       return std::nullopt;
                     });
}

// "<!--[\s\S]*?-->"
std::string removeComments(std::string_view html) {
  ForwardSearch commentEnd = searchFor(html, "-->");
  return rewriteEach(html, '<',
                     [&](std::string_view text, std::size_t lt) -> std::optional<Rewrite> {
                       if (!ascii::matchesAt(text, lt, "<!--")) return std::nullopt;
                       // The search starts after "<!--", so "<!-->" does not close itself; without
                       // a later "-->" it stays and is later removed as a tag.
                       const auto end = commentEnd.from(lt + 4);
                       if (!end) return std::nullopt;
                       return Rewrite{end->end, ""};
                     });
}

// "<br\s*\/?\s*>" becomes a line feed.
std::optional<Rewrite> lineBreakTag(std::string_view text, std::size_t lt) {
  if (!ascii::matchesAt(text, lt, "<br")) return std::nullopt;
  // Accepts "<br>", "<br/>" and "<br />"; "<brx>" does not match here and is dropped as a tag
  // later.
  std::size_t position = ascii::skipSpaces(text, lt + 3);
  if (ascii::matchesAt(text, position, "/")) ++position;
  position = ascii::skipSpaces(text, position);
  if (!ascii::matchesAt(text, position, ">")) return std::nullopt;
  return Rewrite{position + 1, "\n"};
}

// "<\/(p|div|tr|h[1-6]|blockquote|table)\s*>" becomes a line feed.
std::optional<Rewrite> blockEndTag(std::string_view text, std::size_t lt) {
  static constexpr std::array<std::string_view, 11> kBlocks{
      "p", "div", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "table"};
  const std::size_t end = anyClosingTagEnd(text, lt, kBlocks);
  if (end == npos) return std::nullopt;
  return Rewrite{end, "\n"};
}

// "<\/t[dh]\s*>" becomes a tab.
std::optional<Rewrite> cellEndTag(std::string_view text, std::size_t lt) {
  static constexpr std::array<std::string_view, 2> kCells{"td", "th"};
  const std::size_t end = anyClosingTagEnd(text, lt, kCells);
  if (end == npos) return std::nullopt;
  return Rewrite{end, "\t"};
}

// "<li\b[^>]*>" becomes a line feed and "- ".
std::string replaceListItemTags(std::string_view html) {
  ForwardSearch tagEnd = searchFor(html, ">");
  return rewriteEach(html, '<',
                     [&](std::string_view text, std::size_t lt) -> std::optional<Rewrite> {
                       if (!opensElement(text, lt, "li")) return std::nullopt;
                       const auto end = tagEnd.from(lt + 3);
                       if (!end) return std::nullopt;
                       return Rewrite{end->end, "\n- "};
                     });
}

// "<[^>]+>"
std::string removeTags(std::string_view html) {
  ForwardSearch tagEnd = searchFor(html, ">");
  return rewriteEach(html, '<', [&](std::string_view, std::size_t lt) -> std::optional<Rewrite> {
    const auto end = tagEnd.from(lt + 1);
    // No '>' at all, or "<>", is not a tag, so a lone "a < b" stays, while "a < b > c" loses "< b
    // >".
    if (!end || end->begin == lt + 1) return std::nullopt;
    return Rewrite{end->end, ""};
  });
}

}  // namespace

std::string htmlToText(std::string_view html) {
  // Hidden elements go first so their content is removed with them; the line break, block end,
  // list item and cell passes run before removeTags, which would otherwise delete those tags
  // first.
  std::string text = removeHiddenElements(utf8::sanitize(html));
  text = removeComments(text);
  text = rewriteEach(text, '<', lineBreakTag);
  text = rewriteEach(text, '<', blockEndTag);
  text = replaceListItemTags(text);
  text = rewriteEach(text, '<', cellEndTag);
  text = removeTags(text);
  // Decoding after tag removal keeps "&lt;b&gt;" as the text "<b>" instead of a tag to strip.
  return normalizeLineEnds(decodeHtmlEntities(text));
}

}  // namespace velmora
