#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The raw text of a .docx file: the text of its runs in order, a tab character for each tab,
// a line feed for each line break and two line feeds after each paragraph. Throws
// UnsupportedDocumentError, starting with quotedName, when the file is not a readable .docx.
std::string docxText(const std::string& quotedName, std::string_view bytes);

}  // namespace velmora
