/*
 * Checks htmlToText, which drops tags and hidden content, turns layout tags into line breaks, tabs
 * and list dashes, and then decodes character references through decodeHtmlEntities. The cases pin
 * down how malformed markup and bad bytes come through.
 */
#include "mail/message/html_to_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mail/message/html_entities.hpp"

namespace velmora {
namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

TEST(HtmlToText, TurnsLayoutTagsIntoTextBreaks) {
  // Tag names match in any case, with attributes or spaces before the closing bracket. An li opens
  // a dash line, block ends add a line feed, cells end in a tab, and CR LF or a lone CR becomes
  // LF.
  const Cases cases = {
      {"one<br>two", "one\ntwo"},
      {"one<BR/>two<br  / >three", "one\ntwo\nthree"},
      {"<ul><li>Milk</li><li class=\"x\">Eggs</li></ul>", "\n- Milk\n- Eggs"},
      {"<p>One</p><DIV>Two</div ><h2>Three</h2><blockquote>Four</blockquote>",
       "One\nTwo\nThree\nFour\n"},
      {"<table><tr><th>A</th><td>B</td></tr></table>", "A\tB\t\n\n"},
      {"<link rel=x><pre>code</pre>", "code"},  // neither is li nor p
      {"a\r\nb\rc", "a\nb\nc"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(htmlToText(html), text) << html;
}

TEST(HtmlToText, DropsHiddenElementsAndComments) {
  // Script and style bodies vanish only when the same element name closes them. An unclosed
  // comment stays as text, and "<!-->" does not close itself.
  const Cases cases = {
      {"<head><title>T</title><style>p{}</style></head><p>Hi</p>", "Hi\n"},
      {"<SCRIPT type=\"x\">var p = '<p>';</script>after", "after"},
      {"<style>a{}</STYLE >b<script>x</script>c", "bc"},
      {"<header>Top</header>", "Top"},   // not a head element
      {"<script>alert(1)", "alert(1)"},  // never closed: only its tag goes
      {"<script>a</style>b", "ab"},      // closed by another name: stays
      {"a<!-- hidden <b>bold</b> -->b", "ab"},
      {"a<!-->b-->c", "ac"},
      {"a<!-- never closed", "a<!-- never closed"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(htmlToText(html), text) << html;
}

TEST(HtmlToText, DecodesCharacterReferences) {
  // &AMP; decodes like &amp;, while names outside the table, a missing semicolon or an empty
  // number stay literal. Code points past U+10FFFF, surrogates and overflowing numbers give
  // U+FFFD.
  const Cases cases = {
      {"Tom &AMP; Jerry", "Tom & Jerry"},
      {"&copy; 2026", "&copy; 2026"},  // not in the table: stays
      {"&lt;b&gt; &quot;x&quot; &apos;y&apos;", "<b> \"x\" 'y'"},
      {"a&nbsp;b", "a b"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"It&rsquo;s &ldquo;fine&rdquo;&hellip; &ndash; &mdash; &lsquo;",
       "It\u2019s \u201Cfine\u201D\u2026 \u2013 \u2014 \u2018"},
      {"&#1114112; &#xD800; &#99999999999999999999;", "\uFFFD \uFFFD \uFFFD"},
      {"&#; &#x; & amp; &amp", "&#; &#x; & amp; &amp"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(decodeHtmlEntities(html), text) << html;
  EXPECT_EQ(htmlToText("<b>&lt;p&gt;</b>"), "<p>");  // decoded after the tags are gone
}

TEST(HtmlToText, SurvivesBrokenMarkupAndBytes) {
  // A "<" with a later ">" is taken as a tag and removed with everything between them. One with no
  // ">" stays, and invalid or cut-off UTF-8 bytes become U+FFFD.
  const Cases cases = {
      {"a < b and c > d", "a  d"},
      {std::string(1000, '<'), std::string(1000, '<')},
      {"x<>y", "x<>y"},
      {"\xFF<b>ok</b>\xC3", "\uFFFDok\uFFFD"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(htmlToText(html), text) << html;

  std::string unclosed;
  // Thousands of tag starts that never close must come back unchanged.
  for (int i = 0; i < 1000; ++i) unclosed += "<script<li";
  EXPECT_EQ(htmlToText(unclosed), unclosed);
}

}  // namespace
}  // namespace velmora
