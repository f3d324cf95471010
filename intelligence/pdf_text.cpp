/*
 * Extracts text from a PDF with poppler. openPdf rejects empty, oversized, unreadable and
 * password-locked files with UnsupportedDocumentError messages that start with the quoted name.
 * pdfText then reads every page in raw order and joins the pages with a line feed.
 * tidyExtractedText folds the white space.
 */
#include "intelligence/pdf_text.hpp"

#include <poppler-document.h>
#include <poppler-page.h>
#include <climits>
#include <memory>

#include "base/regex.hpp"
#include "base/utf8.hpp"
#include "intelligence/reference_document.hpp"

namespace velmora {
namespace {

[[noreturn]] void fail(const std::string& quotedName, std::string_view reason) {
  throw UnsupportedDocumentError(quotedName + " " + std::string(reason));
}

std::unique_ptr<poppler::document> openPdf(const std::string& quotedName, std::string_view bytes) {
  if (bytes.empty()) fail(quotedName, "could not be read: the file is empty.");
  // load_from_raw_data takes the length as an int, so sizes above INT_MAX are refused before the
  // cast.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    fail(quotedName, "could not be read: the file is too large.");
  }
  // The document reads the caller's bytes in place; they outlive it.
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!document) fail(quotedName, "could not be read: it is damaged or not a PDF file.");
  if (document->is_locked()) {
    fail(quotedName,
         "is protected with a password, so its text cannot be read. Remove the password and "
         "upload it again.");
  }
  return document;
}

std::string pageText(const poppler::document& document, int index) {
  // A page that cannot be created contributes empty text, yet is still separated from its
  // neighbours by a line feed.
  const std::unique_ptr<poppler::page> page(document.create_page(index));
  if (!page) return {};
  const poppler::byte_array utf8 =
      page->text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
  std::string text(utf8.begin(), utf8.end());
  // Poppler ends a page with a line feed and a form feed; the line feed between pages stands
  // for both.
  if (text.ends_with('\f')) text.pop_back();
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace

std::string tidyExtractedText(std::string_view text) {
  static const Regex kSpaceRun(
      "[\\t\\x0b\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}"
      "\\x{3000}\\x{feff}]+");
  static const Regex kSpaceBesideLineFeed(" ?\\n ?");
  static const Regex kManyLineFeeds("\\n{3,}");
  // Sanitizing first lets the pattern run on valid UTF-8. Each run of tabs, vertical tabs, form
  // feeds, carriage returns, spaces or the listed Unicode spaces becomes one space, while line
  // feeds are not in the class and stay.
  const std::string spaced = kSpaceRun.replaceAll(utf8::sanitize(text), " ");
  // Spaces beside line feeds go before runs of three or more line feeds shrink to two: "x \n
  // \n\n\n y" becomes "x\n\n\n\ny" and then "x\n\ny".
  return kManyLineFeeds.replaceAll(kSpaceBesideLineFeed.replaceAll(spaced, "\n"), "\n\n");
}

std::string pdfText(const std::string& quotedName, std::string_view bytes) {
  const std::unique_ptr<poppler::document> document = openPdf(quotedName, bytes);
  std::string merged;
  for (int index = 0; index < document->pages(); ++index) {
    // The separator goes before every page after the first, so an empty page still adds one line
    // feed.
    if (index > 0) merged += '\n';
    merged += pageText(*document, index);
  }
  return tidyExtractedText(merged);
}

}  // namespace velmora
