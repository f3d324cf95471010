/*
 * Builds a minimal PDF as text: object 1 is the catalog, 2 the page tree and 3 the font, and each
 * page adds a page object and its content stream. The objects are then written out with their byte
 * offsets recorded for the cross-reference table and trailer.
 */
#include "tests/intelligence/pdf_builder.hpp"

#include <cstdio>

namespace velmora::testing {
namespace {

// Parentheses and backslashes end or escape a PDF literal string, so each gets a backslash before
// it.
std::string escaped(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string pageContent(const std::vector<std::string>& lines) {
  if (lines.empty()) return "0.5 0.5 0.5 rg 72 72 468 648 re f";
  // Sets 12-point F1 with 14-point leading and starts at (72, 720); T* after each line moves down
  // one line.
  std::string content = "BT /F1 12 Tf 14 TL 72 720 Td";
  for (const std::string& line : lines) content += " (" + escaped(line) + ") Tj T*";
  return content + " ET";
}

}  // namespace

std::string buildPdf(const std::vector<std::vector<std::string>>& pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Objects are numbered from 1, so with three objects already present the first page is object
    // 4 and its content is object 5.
    const std::size_t page = objects.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    const std::string content = pageContent(pages[i]);
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  // The page tree is filled in last because its kid list is known only after the loop.
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";

  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // Entry 0 heads the free list, each entry is 20 bytes as PDF requires, and /Size counts object 0
  // as well.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace velmora::testing
