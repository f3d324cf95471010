/*
 * Joins an entry module and everything it imports into one script, each module wrapped in an
 * immediately invoked function whose result is kept in a constant named after its path. parse
 * reads a module line by line: it turns each named import into a destructuring of the dependency's
 * constant, and strips export from declarations while recording their names. Any other import or
 * export form, import() or import.meta, or use of the reserved prefix throws PageJoinError with
 * the path and line. Joiner walks the imports depth first, so each constant is emitted before any
 * module reads it.
 */
#include "assets/module_join.hpp"

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

namespace velmora::assets {
namespace {

// Each joined module's exports live in one constant with this prefix; the page's own code
// must not use it.
constexpr std::string_view kScopePrefix = "__module_";

struct Module {
  std::vector<std::string> dependencies;  // in import order
  std::vector<std::string> exports;
  std::string body;  // imports already turned into constants
};

// Messages read like "js/a.js:12: problem", with a one-based line number.
[[noreturn]] void fail(const std::string& path, std::size_t line, const std::string& problem) {
  throw PageJoinError(path + ":" + std::to_string(line) + ": " + problem);
}

// Every character other than a letter or digit becomes an underscore, so "js/a-b.js" gives
// "__module_js_a_b_js".
std::string scopeName(const std::string& path) {
  std::string name(kScopePrefix);
  for (const char c : path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

std::string resolve(const PageFiles& files, const std::string& from, std::size_t line,
                    const std::string& specifier) {
  // Bare specifiers are refused. The rest resolve against the importer's folder, so "../b.js" from
  // "js/x/a.js" gives "js/b.js", and a result still starting with "../" lies outside the page.
  if (specifier.rfind("./", 0) != 0 && specifier.rfind("../", 0) != 0) {
    fail(from, line, "an import must name a file of the page by a relative path");
  }
  const std::string path =
      (std::filesystem::path(from).parent_path() / specifier).lexically_normal().generic_string();
  if (path.rfind("../", 0) == 0 || !files.contains(path)) {
    fail(from, line, "imports " + specifier + ", which the page does not have");
  }
  return path;
}

// "a, b as c" as the destructuring "a, b: c".
std::string bindings(const std::string& list, const std::string& from, std::size_t line) {
  static const std::regex binding(
      R"re(^\s*([A-Za-z_$][\w$]*)(?:\s+as\s+([A-Za-z_$][\w$]*))?\s*$)re");
  std::string joined;
  std::stringstream names(list);
  for (std::string name; std::getline(names, name, ',');) {
    // Empty pieces, such as after a trailing comma in "a, b,", are skipped.
    if (name.find_first_not_of(" \t") == std::string::npos) continue;
    std::smatch match;
    if (!std::regex_match(name, match, binding)) fail(from, line, "cannot read the import list");
    joined += (joined.empty() ? "" : ", ") + match[1].str();
    if (match[2].matched) joined += ": " + match[2].str();
  }
  return joined;
}

Module parse(const PageFiles& files, const std::string& path) {
  // Only whole-line imports match: braces, a path quoted with the same quote on both sides (the
  // backreference), and a semicolon. Default or namespace imports fall through to moduleKeyword
  // and fail.
  static const std::regex importLine(R"re(^import \{([^}]*)\} from (['"])([^'"]+)\2;\s*$)re");
  static const std::regex exportLine(
      R"re(^export (?:async function\*?|function\*?|const|class)\s+([A-Za-z_$][\w$]*))re");
  static const std::regex moduleKeyword(R"re(^(import|export)\b)re");
  static const std::regex dynamicImport(R"re(\bimport\s*[(.])re");
  Module module;
  std::stringstream source(files.at(path));
  std::size_t number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    std::smatch match;
    // Both checks run on every line, comments and strings included, so even a mention in text
    // fails.
    if (line.find(kScopePrefix) != std::string::npos) {
      fail(
          path, number,
          "uses the name prefix " + std::string(kScopePrefix) + ", which joining keeps for itself");
    }
    if (std::regex_search(line, dynamicImport)) {
      fail(path, number, "import() and import.meta cannot be joined");
    }
    if (std::regex_match(line, match, importLine)) {
      const std::string dependency = resolve(files, path, number, match[3].str());
      module.dependencies.push_back(dependency);
      // The import is rewritten in place, so the body keeps one line per source line.
      line = "const { " + bindings(match[1].str(), path, number) + " } = " + scopeName(dependency) +
             ";";
    } else if (std::regex_search(line, match, exportLine)) {
      module.exports.push_back(match[1].str());
      // The remaining declaration becomes local to the module's function; its name is returned
      // from there.
      line.erase(0, std::string_view("export ").size());
    } else if (std::regex_search(line, moduleKeyword)) {
      fail(path, number,
           "only one-line named imports (import { a } from './a.js';) and exported "
           "declarations (export function, const or class) can be joined");
    }
    module.body += line + "\n";
  }
  return module;
}

// Modules in the order the browser evaluates them: each one's imports first, in import order.
class Joiner {
 public:
  explicit Joiner(const PageFiles& files) : files_(files) {}

  void visit(const std::string& path, const std::string& importer) {
    // A path already seen is either done (true), and so joined only once, or still being visited
    // (false), which means a cycle.
    if (const auto state = state_.find(path); state != state_.end()) {
      if (!state->second) {
        throw PageJoinError(importer + " imports " + path +
                            ", which imports it back: modules in a cycle cannot be joined");
      }
      return;
    }
    // Registering the scope name catches two paths that map to one constant, such as "a-b.js" and
    // "a_b.js".
    const auto scope = scopes_.emplace(scopeName(path), path);
    if (!scope.second) {
      throw PageJoinError(path + " and " + scope.first->second +
                          " differ only in punctuation, which joining cannot tell apart");
    }
    state_[path] = false;
    Module module = parse(files_, path);
    for (const std::string& dependency : module.dependencies) visit(dependency, path);
    // A module is marked done and emitted only after all its dependencies are, so each one follows
    // what it imports.
    state_[path] = true;
    emit(path, module);
  }

  JoinedModules result() && { return {std::move(script_), std::move(order_)}; }

 private:
  void emit(const std::string& path, const Module& module) {
    // The wrapper returns an object of the recorded export names, which the importers destructure.
    script_ += "// " + path + "\nconst " + scopeName(path) + " = (() => {\n" + module.body;
    script_ += "return { ";
    for (std::size_t i = 0; i < module.exports.size(); ++i) {
      script_ += (i == 0 ? "" : ", ") + module.exports[i];
    }
    script_ += " };\n})();\n\n";
    order_.push_back(path);
  }

  const PageFiles& files_;
  std::map<std::string, bool> state_;  // false while its imports are being joined
  std::map<std::string, std::string> scopes_;
  std::vector<std::string> order_;
  std::string script_ =
      "// The page's modules, joined when the program was built so the page loads in one "
      "request.\n\n";
};

}  // namespace

JoinedModules joinModules(const PageFiles& files, const std::string& entry) {
  // This check comes first because parse reads the file with files.at, which would throw
  // out_of_range for a missing key.
  if (!files.contains(entry))
    throw PageJoinError("index.html loads " + entry + ", which the page does not have");
  Joiner joiner(files);
  joiner.visit(entry, entry);
  return std::move(joiner).result();
}

}  // namespace velmora::assets
