#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::assets {

// The content security policy every page file is served with, in the window and by `serve`.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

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

// The table's entry for an address path ("/" is "/index.html"), still compressed; nothing for
// a path the page does not have.
std::optional<EmbeddedAsset> findEmbeddedAsset(std::string_view path);

// The file at an address path, decompressed; nothing for a path the page does not have. The
// window and `velmora-cli serve` both serve from here.
std::optional<Asset> findAsset(std::string_view path);

// The content type served for a file name, by its extension; nothing for a kind the page does
// not use.
std::optional<std::string_view> contentTypeFor(std::string_view fileName);

}  // namespace velmora::assets
