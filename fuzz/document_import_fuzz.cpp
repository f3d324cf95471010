// An uploaded document: bytes that look like a DOCX (a zip) go through the DOCX reader, bytes
// that look like a PDF through the PDF reader, the rest as text. A file that cannot be read is
// refused with UnsupportedDocumentError; nothing else may escape.
#include "fuzz/fuzz_input.hpp"
#include "intelligence/import_document.hpp"
#include "intelligence/reference_document.hpp"

namespace {

std::string_view nameFor(std::string_view bytes) {
  if (bytes.starts_with("PK")) return "price list.docx";
  if (bytes.starts_with("%PDF")) return "price list.pdf";
  return "price list.txt";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = velmora::fuzz::bytesOf(data, size);
  try {
    velmora::importDocument(nameFor(bytes), bytes);
  } catch (const velmora::UnsupportedDocumentError&) {
  }
  return 0;
}
