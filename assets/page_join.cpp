/*
 * Rewrites a page so index.html loads one joined style sheet and one joined script. planIndex
 * scans index.html line by line. It collects the stylesheet links and the single module script,
 * replacing them with references to the joined files, and drops modulepreload links and one-line
 * comments. joinPage then builds both joined files, removes the files they absorbed and keeps the
 * rest.
 */
#include "assets/page_join.hpp"

#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "assets/module_join.hpp"

namespace velmora::assets {
namespace {

// What index.html loads, and index.html pointing at the joined files instead.
struct IndexPlan {
  std::vector<std::string> styleSheets;
  std::optional<std::string> entryModule;
  std::string html;
};

IndexPlan planIndex(const std::string& html) {
  static const std::regex styleSheet(R"re(^(\s*)<link rel="stylesheet" href="([^"]+)">\s*$)re");
  static const std::regex moduleScript(
      R"re(^(\s*)<script type="module" src="([^"]+)"></script>\s*$)re");
  // Preloading the modules one by one and notes about them have no use once they are joined.
  static const std::regex dropped(
      R"re(^\s*(<link rel="modulepreload" href="[^"]+">|<!--.*-->)\s*$)re");
  IndexPlan plan;
  std::stringstream lines(html);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // Only the first stylesheet line is replaced, keeping its indentation. Later ones are dropped
    // but still collected, so the joined sheet keeps their order.
    if (std::regex_match(line, match, styleSheet)) {
      if (plan.styleSheets.empty()) {
        plan.html += match[1].str() + "<link rel=\"stylesheet\" href=\"" + kJoinedStyles + "\">\n";
      }
      plan.styleSheets.push_back(match[2].str());
    } else if (std::regex_match(line, match, moduleScript)) {
      if (plan.entryModule) throw PageJoinError("index.html loads more than one module script");
      plan.entryModule = match[2].str();
      plan.html +=
          match[1].str() + "<script type=\"module\" src=\"" + kJoinedScript + "\"></script>\n";
    } else if (!std::regex_match(line, dropped)) {
      plan.html += line + "\n";
    }
  }
  return plan;
}

std::string joinStyleSheets(const PageFiles& files, const std::vector<std::string>& sheets) {
  std::string joined;
  for (const std::string& sheet : sheets) {
    const auto file = files.find(sheet);
    if (file == files.end()) {
      throw PageJoinError("index.html loads " + sheet + ", which the page does not have");
    }
    // An @import anywhere but at the top of the joined sheet would be ignored.
    if (file->second.find("@import") != std::string::npos) {
      throw PageJoinError(sheet + ": a style sheet with @import cannot be joined");
    }
    joined += "/* " + sheet + " */\n" + file->second + "\n";
  }
  return joined;
}

}  // namespace

PageFiles joinPage(const PageFiles& files) {
  const auto index = files.find("index.html");
  if (index == files.end()) return files;
  // A page file already carrying a joined file's name would be overwritten, so the page is refused
  // instead.
  for (const char* joined : {kJoinedScript, kJoinedStyles}) {
    if (files.contains(joined)) {
      throw PageJoinError(std::string("the page has its own ") + joined +
                          ", the name its joined files get");
    }
  }
  IndexPlan plan = planIndex(index->second);
  PageFiles page = files;
  if (!plan.styleSheets.empty()) {
    page[kJoinedStyles] = joinStyleSheets(files, plan.styleSheets);
    for (const std::string& sheet : plan.styleSheets) page.erase(sheet);
  }
  if (plan.entryModule) {
    // Modules are joined from the original files rather than page, so the sheets already erased do
    // not affect them.
    JoinedModules modules = joinModules(files, *plan.entryModule);
    page[kJoinedScript] = std::move(modules.script);
    for (const std::string& module : modules.modules) page.erase(module);
  }
  page["index.html"] = std::move(plan.html);
  return page;
}

}  // namespace velmora::assets
