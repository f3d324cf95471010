/*
 * Extracts plain text from a .docx held in memory. It opens the bytes as a zip archive, reads
 * word/document.xml up to a size cap, and parses that with pugixml. An iterative walk then
 * collects text, tabs and breaks found inside runs, plus paragraph breaks. Every failure throws
 * UnsupportedDocumentError naming the file, and the result is UTF-8 sanitised.
 */
#include "intelligence/docx_text.hpp"

#include <zip.h>

#include <cstring>
#include <memory>
#include <pugixml.hpp>

#include "base/utf8.hpp"
#include "intelligence/reference_document.hpp"

namespace velmora {
namespace {

// A .docx of any real size unpacks its text to far less; beyond this the archive is treated as
// hostile rather than letting it claim memory.
constexpr std::size_t kMaxDocumentXmlBytes = 256u << 20;

struct ArchiveCloser {
  // zip_discard closes without writing anything back, which suits an archive opened read-only.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

[[noreturn]] void fail(const std::string& quotedName, std::string_view reason) {
  throw UnsupportedDocumentError(quotedName + " could not be read: " + std::string(reason));
}

Archive openArchive(const std::string& quotedName, std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The final 0 tells libzip not to free the buffer, so bytes must stay alive while the archive is
  // used; docxText holds it for the whole read.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    // A failed open leaves the source with the caller, so it is freed here; on success the archive
    // owns it.
    if (source) zip_source_free(source);
    fail(quotedName, "it is not a valid Word document (.docx), or it is damaged.");
  }
  return Archive(archive);
}

std::string readDocumentXml(const std::string& quotedName, zip_t* archive) {
  const zip_int64_t index = zip_name_locate(archive, "word/document.xml", 0);
  if (index < 0) fail(quotedName, "it has no document text (word/document.xml is missing).");
  Entry entry(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!entry) fail(quotedName, "its document text is damaged.");
  std::string xml;
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t count = zip_fread(entry.get(), buffer, sizeof buffer);
    if (count < 0) fail(quotedName, "its document text is damaged.");
    if (count == 0) return xml;
    // Checked before appending, so the string never grows past the cap.
    if (xml.size() + static_cast<std::size_t>(count) > kMaxDocumentXmlBytes) {
      fail(quotedName, "its document text is too large.");
    }
    xml.append(buffer, static_cast<std::size_t>(count));
  }
}

std::string_view localName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool insideRun(const pugi::xml_node& node) {
  // Only t, tab, br and cr elements directly under a run count, with namespace prefixes ignored.
  return localName(node.parent()) == "r";
}

void appendOnEnter(const pugi::xml_node& node, std::string& text) {
  if (!insideRun(node)) return;
  const std::string_view name = localName(node);
  if (name == "t") {
    text += node.child_value();
  } else if (name == "tab") {
    text += '\t';
  } else if (name == "br" || name == "cr") {
    text += '\n';
  }
}

// Walks the tree without recursion, so deeply nested markup cannot exhaust the stack.
std::string runText(const pugi::xml_node& root) {
  std::string text;
  pugi::xml_node node = root.first_child();
  while (node && node != root) {
    if (node.type() == pugi::node_element) appendOnEnter(node, text);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    for (;;) {
      // Runs as each node is left, after its children, so a paragraph's text comes before its two
      // line feeds.
      if (node.type() == pugi::node_element && localName(node) == "p") text += "\n\n";
      if (node.next_sibling()) {
        node = node.next_sibling();
        break;
      }
      node = node.parent();
      // Climbing back to the root ends the walk; a document with no content gives an empty string.
      if (!node || node == root) return text;
    }
  }
  return text;
}

}  // namespace

std::string docxText(const std::string& quotedName, std::string_view bytes) {
  if (bytes.empty()) fail(quotedName, "the file is empty.");
  const Archive archive = openArchive(quotedName, bytes);
  std::string xml = readDocumentXml(quotedName, archive.get());
  pugi::xml_document document;
  // In-place parsing uses xml's buffer, so xml must outlive document, which the declaration order
  // ensures.
  if (!document.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default,
                                    pugi::encoding_utf8)) {
    fail(quotedName, "its document text is damaged.");
  }
  return utf8::sanitize(runText(document));
}

}  // namespace velmora
