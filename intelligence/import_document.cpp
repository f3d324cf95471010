/*
 * Turns an uploaded file's bytes into plain text, choosing the reader by the extension
 * documentExtension takes from its name. Plain-text types are decoded as UTF-8 after a byte order
 * mark is dropped. .docx and .pdf go to their converters with the quoted file name for messages
 * and come back trimmed. Every other type, including a file with no usable extension, ends in
 * UnsupportedDocumentError.
 */
#include "intelligence/import_document.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "intelligence/docx_text.hpp"
#include "intelligence/in_quotes.hpp"
#include "intelligence/pdf_text.hpp"
#include "intelligence/reference_document.hpp"

namespace velmora {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isAsciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isPlainTextExtension(std::string_view extension) {
  static constexpr std::array<std::string_view, 5> kPlainText = {"txt", "md", "csv", "json", "log"};
  return std::find(kPlainText.begin(), kPlainText.end(), extension) != kPlainText.end();
}

std::string decodeUtf8(std::string_view bytes) {
  // Only one leading byte order mark is removed; sanitize then deals with any ill-formed bytes.
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  return utf8::sanitize(bytes);
}

}  // namespace

std::string documentExtension(std::string_view fileName) {
  // The last dot decides: "report.final.PDF" gives "pdf" and "archive.tar.gz" gives "gz". A name
  // ending in a dot, or with a space or "-" after its last dot, has no extension.
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view extension = fileName.substr(dot + 1);
  if (extension.empty() || !std::all_of(extension.begin(), extension.end(), isAsciiAlphanumeric)) {
    return {};
  }
  return text::toLower(extension);
}

std::string importDocument(std::string_view fileName, std::string_view bytes) {
  const std::string extension = documentExtension(fileName);
  // An empty extension is not in the list, so it falls through to the final error.
  if (isPlainTextExtension(extension)) return decodeUtf8(bytes);
  if (extension == "docx") return std::string(text::trim(docxText(inQuotes(fileName), bytes)));
  if (extension == "pdf") {
    std::string text(text::trim(pdfText(inQuotes(fileName), bytes)));
    // A PDF whose pages yield only white space is reported as unreadable rather than returned as
    // empty text.
    if (text.empty()) {
      throw UnsupportedDocumentError(inQuotes(fileName) +
                                     " has no readable text (it may be a scanned image). Text "
                                     "recognition for scans is not available yet.");
    }
    return text;
  }
  if (extension == "xlsx" || extension == "xls") {
    throw UnsupportedDocumentError(
        inQuotes(fileName) +
        ": Excel files are not supported yet. Save the sheet as CSV and upload that instead.");
  }
  throw UnsupportedDocumentError(inQuotes(fileName) +
                                 ": this file type is not supported. Use .txt, .md, .csv, .docx "
                                 "or .pdf.");
}

}  // namespace velmora
