/*
 * Tests joinPage, which rewrites a page's files so index.html loads one joined script and one
 * joined style sheet. Style sheets are concatenated in link order. ES modules are wrapped in
 * functions and placed in dependency order, with each import turned into destructuring of the
 * module's returned exports. Whatever the joiner cannot handle throws PageJoinError naming the
 * file and, where it applies, the line.
 */
#include "assets/page_join.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using assets::PageFiles;
using ::testing::HasSubstr;
using ::testing::Not;

// A head with two style sheets, one module entry, a comment, a modulepreload hint and an icon. The
// joined page replaces the first three, drops the comment and the hint, and keeps the icon link.
const std::string kIndex =
    "<head>\n"
    "    <link rel=\"stylesheet\" href=\"styles/base.css\">\n"
    "    <link rel=\"stylesheet\" href=\"styles/cards.css\">\n"
    "    <script type=\"module\" src=\"js/main.js\"></script>\n"
    "    <!-- Every module at once. -->\n"
    "    <link rel=\"modulepreload\" href=\"js/store.js\">\n"
    "    <link rel=\"icon\" href=\"icon.svg\">\n"
    "</head>\n";

// main imports store and dom, and store imports dom, so dom must come first and appear only once.
PageFiles smallPage() {
  return {
      {"index.html", kIndex},
      {"icon.svg", "<svg/>"},
      {"styles/base.css", "body { margin: 0; }"},
      {"styles/cards.css", ".card { padding: 1px; }"},
      {"js/main.js",
       "import { createStore } from './store.js';\n"
       "import { el as element } from './dom.js';\n"
       "createStore(element);\n"},
      {"js/store.js",
       "import { el } from './dom.js';\n"
       "export function createStore() { return el(); }\n"},
      {"js/dom.js", "export const el = () => 1;\nexport async function later() {}\n"},
  };
}

TEST(PageJoin, OneScriptAndOneStyleSheetInTheOrderTheBrowserRunsThem) {
  const PageFiles page = assets::joinPage(smallPage());

  std::vector<std::string> paths;
  // Only the icon, the rewritten index and the two joined files remain; every original script and
  // sheet is gone.
  for (const auto& [path, bytes] : page) paths.push_back(path);
  EXPECT_THAT(paths,
              ::testing::ElementsAre("icon.svg", "index.html", "js/page.js", "styles/page.css"));

  const std::string& index = page.at("index.html");
  // The joined sheet's link and the joined script's tag sit where the originals were, directly
  // followed by the icon link, with no comment or preload line between them.
  EXPECT_THAT(index, HasSubstr("    <link rel=\"stylesheet\" href=\"styles/page.css\">\n"
                               "    <script type=\"module\" src=\"js/page.js\"></script>\n"
                               "    <link rel=\"icon\" href=\"icon.svg\">\n"));
  EXPECT_THAT(index, Not(HasSubstr("base.css")));
  EXPECT_THAT(index, Not(HasSubstr("modulepreload")));

  const std::string& styles = page.at("styles/page.css");
  // Sheets join in the order index.html links them: base before cards.
  EXPECT_LT(styles.find("margin: 0"), styles.find("padding: 1px"));

  const std::string& script = page.at("js/page.js");
  // Each module becomes a constant named after its path, holding the result of a function that is
  // called at once.
  const auto dom = script.find("const __module_js_dom_js = (() => {");
  const auto store = script.find("const __module_js_store_js = (() => {");
  const auto main = script.find("const __module_js_main_js = (() => {");
  ASSERT_NE(dom, std::string::npos);
  EXPECT_LT(dom, store);
  EXPECT_LT(store, main);
  // Searching past the first match finds no second definition of dom.
  EXPECT_EQ(script.find("const __module_js_dom_js", dom + 1), std::string::npos)
      << "a module imported twice runs once";
  // export keywords are stripped, and the wrapper returns an object with every exported name.
  EXPECT_THAT(script, HasSubstr("const el = () => 1;\nasync function later() {}\n"
                                "return { el, later };\n"));
  // A renamed import becomes a renamed destructuring of the module's constant.
  EXPECT_THAT(script, HasSubstr("const { el: element } = __module_js_dom_js;\n"));
  EXPECT_THAT(script, HasSubstr("const { createStore } = __module_js_store_js;\n"));
}

TEST(PageJoin, WhatCannotBeJoinedStopsTheBuildWithTheFileAndLine) {
  struct Case {
    const char* name;
    std::string file;
    std::string content;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"default export", "js/dom.js", "export default 1;\n", "js/dom.js:1: only one-line"},
      {"namespace import", "js/store.js", "import * as dom from './dom.js';\n",
       "js/store.js:1: only one-line"},
      {"import over lines", "js/store.js", "import {\n  el,\n} from './dom.js';\n",
       "js/store.js:1: only one-line"},
      {"dynamic import", "js/dom.js", "export const el = () => import('./x.js');\n",
       "js/dom.js:1: import() and import.meta"},
      {"import cycle", "js/dom.js", "import { createStore } from './store.js';\n",
       "imports it back"},
      {"missing module", "js/store.js", "\nimport { gone } from './gone.js';\n",
       "js/store.js:2: imports ./gone.js, which the page does not have"},
      {"outside the page", "js/store.js", "import { x } from '../../secret.js';\n",
       "which the page does not have"},
      {"bare specifier", "js/store.js", "import { x } from 'lodash';\n", "relative path"},
      {"reserved prefix", "js/dom.js", "const __module_x = 1;\n", "keeps for itself"},
      {"sheet with @import", "styles/cards.css", "@import url(x.css);\n",
       "styles/cards.css: a style sheet with @import"},
      {"joined name taken", "js/page.js", "", "the page has its own js/page.js"},
      {"second module script", "index.html",
       kIndex + "<script type=\"module\" src=\"js/dom.js\"></script>\n", "more than one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageFiles files = smallPage();
    files[c.file] = c.content;
    try {
      assets::joinPage(files);
      // Reaching this line means joinPage accepted what it should refuse.
      ADD_FAILURE() << "joined";
    } catch (const assets::PageJoinError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.problem));
    }
  }
}

TEST(PageJoin, APageWithoutIndexIsLeftAsItIs) {
  // Without index.html nothing is joined or checked, so even a default export passes through
  // unchanged.
  const PageFiles files = {{"js/main.js", "export default 1;\n"}};
  EXPECT_EQ(assets::joinPage(files), files);
}

}  // namespace
}  // namespace velmora::testing
