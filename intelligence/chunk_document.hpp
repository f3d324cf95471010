#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::size_t kChunkSize = 700;

// The text cut at blank lines and list items, the pieces packed in order into chunks of about
// kChunkSize characters; no chunk is longer than twice that.
std::vector<std::string> chunkDocument(std::string_view text);

struct DocumentChunk {
  std::string text;
  std::size_t length = 0;  // characters
};

// The same chunks with their lengths, which packing counts anyway.
std::vector<DocumentChunk> chunkDocumentWithLengths(std::string_view text);

}  // namespace velmora
