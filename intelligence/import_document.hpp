#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The plain text of an uploaded file, chosen by its extension: .txt, .md, .csv, .json and .log
// as UTF-8, .docx and .pdf through their converters. Throws UnsupportedDocumentError with a
// sentence for the user when the type is not supported or the file cannot be read.
std::string importDocument(std::string_view fileName, std::string_view bytes);

// The lower-cased text after the name's last full stop when it is only ASCII letters and
// digits; empty otherwise.
std::string documentExtension(std::string_view fileName);

}  // namespace velmora
