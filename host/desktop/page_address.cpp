/*
 * Classifies addresses by the page origin and builds the script that hands one event line to the
 * page.
 */
#include "host/desktop/page_address.hpp"

namespace velmora::host::desktop {

bool isPageAddress(std::string_view address) {
  if (!address.starts_with(kPageOrigin)) return false;
  const std::string_view rest = address.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/';
}

bool isPageDataAddress(std::string_view address) {
  constexpr std::string_view kBlob = "blob:";
  return address.starts_with(kBlob) && isPageAddress(address.substr(kBlob.size()));
}

std::string pushScript(std::string_view eventLine) {
  std::string script = "window.__velmoraPush(";
  script.reserve(script.size() + eventLine.size() + 2);
  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
  for (std::size_t i = 0; i < eventLine.size(); ++i) {
    // An E2 80 pair at the very end, or followed by any other byte, is copied unchanged.
    if (eventLine.compare(i, 2, "\xE2\x80") == 0 && i + 2 < eventLine.size() &&
        (eventLine[i + 2] == '\xA8' || eventLine[i + 2] == '\xA9')) {
      script += eventLine[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      script += eventLine[i];
    }
  }
  script += ");";
  return script;
}

}  // namespace velmora::host::desktop
