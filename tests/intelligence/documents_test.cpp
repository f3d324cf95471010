/*
 * Tests how uploaded files become text and how documents are stored. importDocument picks a
 * decoder by file extension and throws UnsupportedDocumentError with a sentence naming the file.
 * tidyExtractedText normalises whitespace in extracted text. DocumentStore keeps named texts in
 * insertion order and resolves requested names. Fixtures are read from the VELMORA_TEST_FIXTURES
 * directory, and PDFs are built in memory with buildPdf.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "intelligence/document_store.hpp"
#include "intelligence/import_document.hpp"
#include "intelligence/pdf_text.hpp"
#include "intelligence/reference_document.hpp"
#include "tests/intelligence/pdf_builder.hpp"

namespace velmora {
namespace {

std::string fixture(const std::string& name) {
  // A missing fixture yields an empty string rather than an error, which then shows up as a wrong
  // import result.
  std::ifstream file(std::string(VELMORA_TEST_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Returns "no failure" when the import succeeds, so an unexpected success shows in the failed
// comparison. Other exception types escape.
std::string importFailure(const std::string& name, const std::string& bytes) {
  try {
    importDocument(name, bytes);
  } catch (const UnsupportedDocumentError& error) {
    return error.what();
  }
  return "no failure";
}

// The text after the quoted file name in the generic refusal.
const std::string kUnsupported =
    ": this file type is not supported. Use .txt, .md, .csv, .docx or .pdf.";

TEST(ImportDocumentTest, PlainTextTypesAreDecodedAsUtf8WithoutTrimming) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Prices.TXT", "  Coffee $3.50\n"}, {"notes.md", "# Notes\n"}, {"table.csv", "a,b\n1,2"},
      {"data.json", "{\"a\": 1}"},        {"server.log", ""},
  };
  // The extension is matched case-insensitively (.TXT). .json and .log are also read as text.
  // Empty text is accepted, and leading spaces and the final newline are kept.
  for (const auto& [name, text] : cases) EXPECT_EQ(importDocument(name, text), text) << name;
  // A leading byte-order mark is dropped.
  EXPECT_EQ(importDocument("bom.txt", "\xEF\xBB\xBFhello"), "hello");
  // An invalid byte is replaced rather than refused.
  EXPECT_EQ(importDocument("bad.txt", "caf\xE9!"), "caf\xEF\xBF\xBD!");
}

TEST(ImportDocumentTest, UnsupportedTypesNameTheFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"notes", "\"notes\"" + kUnsupported},
      {"scan.png", "\"scan.png\"" + kUnsupported},
      {"archive.tar.gz", "\"archive.tar.gz\"" + kUnsupported},
      {"odd.t-x-t", "\"odd.t-x-t\"" + kUnsupported},
      {"budget.xlsx",
       "\"budget.xlsx\": Excel files are not supported yet. Save the sheet as CSV and upload that "
       "instead."},
      {"old.XLS",
       "\"old.XLS\": Excel files are not supported yet. Save the sheet as CSV and upload that "
       "instead."},
  };
  // No extension, an unknown extension or a double extension all get the generic refusal naming
  // the whole file. Excel extensions, in any case, get their own suggestion to use CSV.
  for (const auto& [name, message] : cases) EXPECT_EQ(importFailure(name, "x"), message) << name;
}

TEST(ImportDocumentTest, PdfPagesAreMergedIntoTidyText) {
  // Two pages: runs of spaces inside a line collapse to one, and the pages join with a single
  // newline.
  const std::string pdf = testing::buildPdf(
      {{"Price list", "Coffee      $3.50", "Tea (green)   $2.80"}, {"Delivery is free over $50"}});
  EXPECT_EQ(importDocument("prices.pdf", pdf),
            "Price list\nCoffee $3.50\nTea (green) $2.80\nDelivery is free over $50");
}

TEST(ImportDocumentTest, PdfWithoutTextOrWithAPasswordIsRefusedWithASentence) {
  // Two empty pages give the no-readable-text refusal.
  EXPECT_EQ(importFailure("scan.pdf", testing::buildPdf({{}, {}})),
            "\"scan.pdf\" has no readable text (it may be a scanned image). Text recognition for "
            "scans is not available yet.");
  EXPECT_EQ(importFailure("locked.pdf", fixture("locked.pdf")),
            "\"locked.pdf\" is protected with a password, so its text cannot be read. Remove the "
            "password and upload it again.");
}

TEST(ImportDocumentTest, DocxGivesRunsTabsAndParagraphsInOrder) {
  // Tabs inside a paragraph are kept, and paragraphs are separated by a blank line.
  EXPECT_EQ(importDocument("menu.docx", fixture("table_and_tabs.docx")),
            "Price list\n\nCoffee\t$3.50\n\nTea\n\n$2.80\n\nDelivery is free over $50\nCaf\xC3\xA9 "
            "closed on Mondays");
}

TEST(ImportDocumentTest, DamagedFilesGiveAClearSentence) {
  const std::string docx = fixture("table_and_tabs.docx");
  const std::string damagedDocx =
      "\"menu.docx\" could not be read: it is not a valid Word "
      "document (.docx), or it is damaged.";
  const std::string damagedPdf =
      "\"report.pdf\" could not be read: it is damaged or not a PDF file.";
  // Half a valid file gets the same message as text that is not a zip at all. An empty file gets
  // its own message for both types. 50u << 20 is 52,428,800 bytes of 'x', still reported as a
  // damaged PDF.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"menu.docx", "just some text, not a zip", damagedDocx},
      {"menu.docx", docx.substr(0, docx.size() / 2), damagedDocx},
      {"menu.docx", fixture("no_document_xml.docx"),
       "\"menu.docx\" could not be read: it has no document text (word/document.xml is missing)."},
      {"menu.docx", "", "\"menu.docx\" could not be read: the file is empty."},
      {"report.pdf", "<!DOCTYPE html><html><body>Not found</body></html>", damagedPdf},
      {"report.pdf", "", "\"report.pdf\" could not be read: the file is empty."},
      {"report.pdf", std::string(50u << 20, 'x'), damagedPdf},
  };
  for (const auto& [name, bytes, message] : cases) {
    EXPECT_EQ(importFailure(name, bytes), message) << name << " of " << bytes.size() << " bytes";
  }
}

TEST(ImportDocumentTest, ExtractedTextKeepsLinesAndAtMostOneBlankLine) {
  // Whitespace runs collapse to one space, lines are trimmed at both ends, and lines holding only
  // spaces count as blank. Several blank lines shrink to one, and CRLF becomes LF.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a \t b\xC2\xA0 c", "a b c"},      {"line one  \n  line two", "line one\nline two"},
      {"one\n\n\n\n\ntwo", "one\n\ntwo"}, {"one \n \n \n two", "one\n\ntwo"},
      {"crlf\r\nline", "crlf\nline"},
  };
  for (const auto& [raw, tidy] : cases) EXPECT_EQ(tidyExtractedText(raw), tidy) << raw;
}

TEST(DocumentStoreTest, AddingAgainReplacesTheTextInPlace) {
  DocumentStore store;
  store.add("Prices.pdf", "old prices");
  store.add("menu.docx", "menu");
  // Adding an exact name again replaces its text and keeps its original position in names().
  store.add("Prices.pdf", "new prices");
  EXPECT_EQ(store.names(), (std::vector<std::string>{"Prices.pdf", "menu.docx"}));
  EXPECT_EQ(store.resolve({"Prices.pdf"}).found[0].text, "new prices");

  EXPECT_TRUE(store.remove("menu.docx"));
  EXPECT_FALSE(store.remove("menu.docx"));
  // Removal needs the exact case: "prices.pdf" does not remove "Prices.pdf".
  EXPECT_FALSE(store.remove("prices.pdf"));
  EXPECT_EQ(store.names(), (std::vector<std::string>{"Prices.pdf"}));
}

TEST(DocumentStoreTest, ResolvePrefersTheExactNameThenTheFirstCaseInsensitiveOne) {
  DocumentStore store;
  store.add("Prices.pdf", "first");
  store.add("PRICES.PDF", "second");
  store.add("prices.PDF", "third");
  // Traced: "prices.pdf" has no exact match, so it takes the first added case-insensitive one,
  // "Prices.pdf". "PRICES.PDF" matches exactly. "price list.pdf" goes to missingNames. The
  // repeated "prices.pdf" is found again, so found has three entries, not deduplicated.
  const DocumentResolution resolution =
      store.resolve({"prices.pdf", "PRICES.PDF", "price list.pdf", "prices.pdf"});
  const std::vector<ReferenceDocument> expected = {
      {"Prices.pdf", "first"}, {"PRICES.PDF", "second"}, {"Prices.pdf", "first"}};
  EXPECT_EQ(resolution.found, expected);
  EXPECT_EQ(resolution.missingNames, (std::vector<std::string>{"price list.pdf"}));
}

}  // namespace
}  // namespace velmora
