/*
 * Splits text into trimmed pieces at blank lines and at list-item starts, then packs the pieces in
 * order into chunks near kChunkSize characters, joined by line feeds. ChunkPacker holds the chunk
 * being built. Any chunk grown past twice that size is cut from the front into fixed-length
 * slices. Lengths count code points, not bytes.
 */
#include "intelligence/chunk_document.hpp"

#include "base/regex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velmora {
namespace {

constexpr std::size_t kLongestChunk = 2 * kChunkSize;

// A blank line, or a line feed that starts a list item ("- ", "* ", "• ", "1. ", "2) ").
const Regex& pieceBoundary() {
  static const Regex boundary(
      "\\n[\\t\\n\\x0b\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}"
      "\\x{205f}\\x{3000}\\x{feff}]*\\n|\\n(?=[-*\\x{2022}]|[0-9]+[.)][\\t\\n\\x0b\\f\\r "
      "\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]"
      ")");
  return boundary;
}

std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> found;
  const auto keep = [&](std::string_view piece) {
    piece = text::trim(piece);
    if (!piece.empty()) found.push_back(piece);
  };
  std::size_t start = 0;
  for (const RegexMatch& match : pieceBoundary().searchAll(text)) {
    keep(text.substr(start, match.begin() - start));
    start = match.end();
  }
  keep(text.substr(start));
  return found;
}

class ChunkPacker {
 public:
  void add(std::string_view piece) {
    const std::size_t length = utf8::countCodePoints(piece);
    // Example: a current chunk of 690 characters, plus a 15-character piece and its joining line
    // feed, makes 706, which is over 700, so the chunk closes first. A piece that alone exceeds
    // the limit enters an empty chunk whole.
    if (!current_.empty() && currentLength_ + length + 1 > kChunkSize) close();
    if (!current_.empty()) {
      current_ += '\n';
      ++currentLength_;
    }
    current_ += piece;
    currentLength_ += length;
    cutLongChunks();
  }

  std::vector<DocumentChunk> finish() {
    // An empty text yields no chunks.
    if (!current_.empty()) close();
    return std::move(chunks_);
  }

 private:
  // Cuts from the front in one pass, so a huge piece costs linear time.
  void cutLongChunks() {
    std::size_t start = 0;
    while (currentLength_ > kLongestChunk) {
      const std::string_view rest = std::string_view(current_).substr(start);
      // cut is the byte offset of a code point, so no slice splits a UTF-8 sequence. A
      // 3000-character piece leaves slices of 1400 and 1400, and 200 characters stay current.
      const std::size_t cut = utf8::byteOffsetOfCodePoint(rest, kLongestChunk);
      chunks_.push_back({std::string(rest.substr(0, cut)), kLongestChunk});
      start += cut;
      currentLength_ -= kLongestChunk;
    }
    current_.erase(0, start);
  }

  void close() {
    // current_ is cleared explicitly after the move, since a moved-from string's contents are
    // unspecified.
    chunks_.push_back({std::move(current_), currentLength_});
    current_.clear();
    currentLength_ = 0;
  }

  std::vector<DocumentChunk> chunks_;
  std::string current_;
  std::size_t currentLength_ = 0;
};

}  // namespace

std::vector<DocumentChunk> chunkDocumentWithLengths(std::string_view text) {
  ChunkPacker packer;
  for (std::string_view piece : pieces(text)) packer.add(piece);
  return packer.finish();
}

std::vector<std::string> chunkDocument(std::string_view text) {
  std::vector<std::string> texts;
  for (DocumentChunk& chunk : chunkDocumentWithLengths(text))
    texts.push_back(std::move(chunk.text));
  return texts;
}

}  // namespace velmora
