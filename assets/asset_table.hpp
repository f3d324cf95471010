#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::assets {

// One file of the page (ui/web), compressed with Brotli when the program was built.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  std::string_view contentType;
  const unsigned char* compressed;
  std::size_t compressedSize;
  std::size_t size;  // decompressed
};

// Every file of the page, sorted by path; generated at build time.
std::span<const EmbeddedAsset> embeddedAssets();

struct Asset {
  std::string_view contentType;
  std::string bytes;
};

// The file at an address path ("/" is "/index.html"), decompressed; nothing for a path the
// page does not have. The window and `velmora-cli serve` both serve from here.
std::optional<Asset> findAsset(std::string_view path);

// The content type served for a file name, by its extension; nothing for a kind the page does
// not use.
std::optional<std::string_view> contentTypeFor(std::string_view fileName);

}  // namespace velmora::assets
