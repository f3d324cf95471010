/*
 * Finds page files in the build-time table by binary search on path and decompresses a found entry
 * with Brotli.
 */
#include <brotli/decode.h>

#include <algorithm>

#include "assets/asset_table.hpp"

namespace velmora::assets {

std::optional<EmbeddedAsset> findEmbeddedAsset(std::string_view path) {
  if (path == "/") path = "/index.html";
  const std::span<const EmbeddedAsset> table = embeddedAssets();
  // lower_bound depends on the table being sorted by path. It returns the first entry not less
  // than the path, so an exact match still has to be checked.
  const auto found = std::lower_bound(
      table.begin(), table.end(), path,
      [](const EmbeddedAsset& asset, std::string_view wanted) { return asset.path < wanted; });
  if (found == table.end() || found->path != path) return std::nullopt;
  return *found;
}

std::optional<Asset> findAsset(std::string_view path) {
  const std::optional<EmbeddedAsset> found = findEmbeddedAsset(path);
  if (!found) return std::nullopt;
  // The buffer is sized to the recorded length; decodedSize passes that capacity in and receives
  // the number of bytes written.
  Asset asset{found->contentType, std::string(found->size, '\0')};
  std::size_t decodedSize = asset.bytes.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(found->compressedSize, found->compressed, &decodedSize,
                              reinterpret_cast<std::uint8_t*>(asset.bytes.data()));
  // The table was written by our own build; a mismatch means a broken build, not bad input.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != found->size) return std::nullopt;
  return asset;
}

}  // namespace velmora::assets
