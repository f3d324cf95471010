#pragma once

#include <string>
#include <string_view>

namespace velmora::host::desktop {

// The page's own origin: the embedded files under a scheme of the program's own.
inline constexpr const char* kPageScheme = "velmora";
inline constexpr std::string_view kPageOrigin = "velmora://app";
inline constexpr const char* kStartAddress = "velmora://app/index.html";

// True for an address of the page's own origin ("velmora://app/..."); the window navigates
// to nothing else.
bool isPageAddress(std::string_view address);
// True for data the page made itself ("blob:velmora://app/..."), which the window saves as a file.
bool isPageDataAddress(std::string_view address);

// The script that hands one pushed event (one line of compact JSON) to the page. JSON is
// valid script once U+2028 and U+2029 are escaped, so no text is ever spliced in raw.
std::string pushScript(std::string_view eventLine);

}  // namespace velmora::host::desktop
