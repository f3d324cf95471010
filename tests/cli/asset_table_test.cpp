/*
 * Checks the embedded asset table: it is sorted by path, and each entry can be found again with
 * findAsset, with its recorded size and content type. The root path resolves to the HTML page, and
 * content types follow the file extension.
 */
#include "assets/asset_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::testing {
namespace {

TEST(AssetTable, EveryFileComesBackWhole) {
  const auto table = assets::embeddedAssets();
  ASSERT_FALSE(table.empty());
  // The table must be in ascending path order.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));
  for (const assets::EmbeddedAsset& entry : table) {
    SCOPED_TRACE(std::string(entry.path));
    const std::optional<assets::Asset> asset = assets::findAsset(entry.path);
    ASSERT_TRUE(asset);
    // The bytes findAsset returns must have the entry's recorded size, so the file comes back
    // whole.
    EXPECT_EQ(asset->bytes.size(), entry.size);
    EXPECT_EQ(asset->contentType, entry.contentType);
  }
  // The root path maps to the HTML page, while a near-miss name and the empty path find nothing.
  EXPECT_EQ(assets::findAsset("/")->contentType, "text/html; charset=utf-8");
  EXPECT_FALSE(assets::findAsset("/index.htm"));
  EXPECT_FALSE(assets::findAsset(""));
}

TEST(AssetTable, ContentTypesFollowTheExtension) {
  EXPECT_EQ(assets::contentTypeFor("/app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(assets::contentTypeFor("/styles/base.css"), "text/css; charset=utf-8");
  EXPECT_EQ(assets::contentTypeFor("/icon.svg"), "image/svg+xml");
  // An extension without a known type, or a name with no extension, yields nullopt.
  EXPECT_EQ(assets::contentTypeFor("/notes.md"), std::nullopt);
  EXPECT_EQ(assets::contentTypeFor("/Makefile"), std::nullopt);
}

}  // namespace
}  // namespace velmora::testing
