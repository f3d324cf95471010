/*
 * Maps a file name to the content type served for it by comparing its extension against a fixed
 * table of the kinds the page uses.
 */
#include <array>
#include <utility>

#include "assets/asset_table.hpp"

namespace velmora::assets {

std::optional<std::string_view> contentTypeFor(std::string_view fileName) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
  }};
  // Only the text from the last dot counts, so "app.min.js" gives ".js". A name with no dot gives
  // nothing, and so does ".JS", because the comparison is case-sensitive.
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = fileName.substr(dot);
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return type;
  }
  return std::nullopt;
}

}  // namespace velmora::assets
