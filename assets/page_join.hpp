#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace velmora::assets {

// The page's files by path under its root ("index.html", "js/main.js") with their bytes.
using PageFiles = std::map<std::string, std::string>;

// Something in the page that joining cannot keep exactly as the browser would run it.
struct PageJoinError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kJoinedScript = "js/page.js";
inline constexpr const char* kJoinedStyles = "styles/page.css";

// The page as one request per kind: index.html's style sheets joined in their order into
// kJoinedStyles, its module script and everything that imports into kJoinedScript, and
// index.html pointing at both. Files that were not joined are kept. A page without
// index.html comes back as it is.
PageFiles joinPage(const PageFiles& files);

}  // namespace velmora::assets
