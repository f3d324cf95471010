#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The text of every page of a PDF merged into one: lines end with a line feed, pages are
// joined by one, other white space runs become one space, spaces beside a line feed go, and at
// most two line feeds stand together. Throws UnsupportedDocumentError, starting with
// quotedName, when the file cannot be opened or is locked with a password.
std::string pdfText(const std::string& quotedName, std::string_view bytes);

// The merging rules above, applied to page texts already joined by line feeds.
std::string tidyExtractedText(std::string_view text);

}  // namespace velmora
