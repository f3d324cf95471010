#pragma once

#include <string>
#include <vector>

#include "assets/page_join.hpp"

namespace velmora::assets {

// The module at `entry` and every module it imports, joined into one script that runs them
// in the order the browser would (each import before its importer, in import order), each in
// its own scope. Only the forms the page uses are joined: named imports from a relative path
// and exported declarations; anything else, an import cycle or a missing file throws.
struct JoinedModules {
  std::string script;
  std::vector<std::string> modules;  // the paths joined, in the order they run
};

JoinedModules joinModules(const PageFiles& files, const std::string& entry);

}  // namespace velmora::assets
